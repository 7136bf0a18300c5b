#!/usr/bin/env bash
# The game carries no server-only code: no PostgreSQL, Redis or tcmalloc library in its
# dynamic section, and no libpq, hiredis or own PostgreSQL/Redis symbol in the binary.
#   bash packaging/check-game-links.sh PATH/TO/dorvik
set -euo pipefail
game=${1:?usage: check-game-links.sh PATH/TO/dorvik}
fail() { echo "FAIL: $*"; exit 1; }
needed=$(readelf -d "$game" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no NEEDED entries in $game"
bad=$(grep -E '^lib(pq|hiredis|tcmalloc)' <<<"$needed" || true)
[ -z "$bad" ] || fail "$game needs server-only libraries: $(tr '\n' ' ' <<<"$bad")"
# Symbols of the full table when not stripped, the dynamic ones always.
symbols=$( { nm "$game" 2>/dev/null || true; nm -D "$game" 2>/dev/null || true; } | awk '{print $NF}')
bad=$(grep -E '^(PQ[a-zA-Z]|redis[A-Z]|tc_)' <<<"$symbols" | sort -u | head -5 || true)
[ -z "$bad" ] || fail "$game has libpq/hiredis/tcmalloc symbols: $(tr '\n' ' ' <<<"$bad")"
bad=$(c++filt <<<"$symbols" | grep -E 'dorvik::server::(OpenPgStore|RedisPool|MakeRedisRanks)' | head -3 || true)
[ -z "$bad" ] || fail "$game has the server's PostgreSQL/Redis code: $bad"
echo "check-game-links: $(basename "$game") needs $(tr '\n' ' ' <<<"$needed")"
