#!/usr/bin/env bash
# The service target sees neither libpq nor hiredis: none of its sources (nor wire/'s) compiles
# with their include folders, its link closure names neither library, and its archive needs
# no symbol of theirs.
#   bash check-core-deps.sh COMPILE_COMMANDS.json LINK_CLOSURE_FILE CORE_ARCHIVE SOURCE_ROOT PQ_INCLUDES REDIS_INCLUDES
set -euo pipefail
commands=${1:?}; closure=${2:?}; archive=${3:?}; src=${4:?}; pq_dirs=${5:-}; redis_dirs=${6:-}
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$commands" ] || fail "no $commands"
# Each entry of the core's and the wire's sources, one line each: "file<TAB>command".
entries=$(python3 - "$commands" "$src" <<'PY'
import json, sys
cmds, src = sys.argv[1], sys.argv[2].rstrip('/')
for e in json.load(open(cmds)):
    f = e["file"]
    if f.startswith(src + "/server/core/") or f.startswith(src + "/wire/"):
        print(f + "\t" + e.get("command", " ".join(e.get("arguments", []))))
PY
)
[ -n "$entries" ] || fail "no source of server/core or wire/ in $commands"
for dir in $pq_dirs $redis_dirs; do
    [ "$dir" = /usr/include ] && continue
    bad=$(grep -F -- "$dir" <<<"$entries" | cut -f1 | head -3 || true)
    [ -z "$bad" ] || fail "compiled with $dir: $bad"
done
bad=$(grep -Ei '(^|[;/ -])(lib)?(pq|hiredis)([.;: ]|$)|PkgConfig::(LIBPQ|HIREDIS)|dorvik_server_remote' "$closure" || true)
[ -z "$bad" ] || fail "the service target links $bad"
bad=$(nm -u "$archive" 2>/dev/null | awk '{print $NF}' | grep -E '^(PQ[a-zA-Z]|redis[A-Z])' | sort -u | head -5 || true)
[ -z "$bad" ] || fail "the service archive needs $(tr '\n' ' ' <<<"$bad")"
echo "check-core-deps: $(wc -l <<<"$entries") sources, no libpq or hiredis"
