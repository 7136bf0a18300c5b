#!/usr/bin/env bash
# Two dorvik-server processes sharing one throwaway PostgreSQL cluster and one Redis, all on
# loopback, for development. Prints the two addresses; Ctrl-C (or the end of --for SECONDS)
# stops everything and removes the temporary folder.
#   scripts/dev-cluster.sh [--build DIR] [--for SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build"
seconds=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --for) seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--for SECONDS]" >&2; exit 2 ;;
  esac
done
server="$build/dorvik-server"
[ -x "$server" ] || { echo "no $server: build it first (cmake --build $build --target dorvik-server)" >&2; exit 1; }
source "$here/cluster_lib.bash"
missing=$(cluster_missing)
[ -z "$missing" ] || { echo "missing: $missing (bash scripts/setup.sh installs them)" >&2; exit 1; }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  cluster_stop
}
trap cleanup EXIT
trap 'exit 0' INT TERM

cluster_start
db=$(cluster_createdb dorvik)
echo "PostgreSQL: $db"
echo "Redis:      $REDIS_URL"
for name in a b; do
  "$server" --listen 127.0.0.1:0 --db "$db" --redis "$REDIS_URL" \
    > "$CLUSTER_DIR/server-$name.out" 2> "$CLUSTER_DIR/server-$name.err" &
  pids+=($!)
  for _ in $(seq 200); do
    grep -q '^listening on ' "$CLUSTER_DIR/server-$name.out" && break
    kill -0 "${pids[-1]}" 2> /dev/null || { cat "$CLUSTER_DIR/server-$name.err" >&2; exit 1; }
    sleep 0.05
  done
  echo "server $name:   $(sed -n 's/^listening on //p' "$CLUSTER_DIR/server-$name.out")"
done
echo "admin:      $server admin --db $db --redis $REDIS_URL VERB ..."
if [ -n "$seconds" ]; then sleep "$seconds"; else echo "Ctrl-C stops everything."; while true; do sleep 3600; done; fi
