#!/usr/bin/env bash
# The server and the wire format include nothing of the game: no file under server/ or wire/
# names a header of src/ (by "src/..." or by one of the game's folders), and wire/ includes
# nothing of server/ either.
#   bash tests/server/probes/check-server-includes.sh REPO_ROOT
set -euo pipefail
root=${1:?usage: check-server-includes.sh REPO_ROOT}
cd "$root"
game='(src|engine|ui|platform|framework|data|flight|lobby|backend|services|scenes|app)/'
bad=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]${game}" server wire \
      --include='*.h' --include='*.cpp' --include='*.def' || true)
[ -z "$bad" ] || { echo "FAIL: the server includes the game's headers:"; echo "$bad"; exit 1; }
bad=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](server/|SDL)' wire || true)
[ -z "$bad" ] || { echo "FAIL: wire/ includes the server or SDL:"; echo "$bad"; exit 1; }
files=$(find server wire -name '*.h' -o -name '*.cpp' | wc -l)
echo "check-server-includes: $files files, none includes src/"
