#!/usr/bin/env bash
# The server's end-to-end tests once more, on PostgreSQL + Redis instead of SQLite: each of them
# runs unchanged against a throwaway cluster (their stores become databases of it). Left out:
# the full-disk test, which fills the disk under the SQLite file.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/cluster_lib.bash"
missing=$(cluster_missing)
if [ -n "$missing" ]; then
  echo "SKIP: cluster tests need $missing (bash scripts/setup.sh installs them)"
  exit 0
fi
trap cluster_stop EXIT
cluster_start "-c fsync=off" || { echo "FAIL: the throwaway cluster did not start"; exit 1; }
export DORVIK_E2E_PG=$PG_URL DORVIK_E2E_REDIS=$REDIS_URL
status=0
for t in server_api server_admin server_crash server_takeover server_throttle; do
  # Boards and counters of one test are not the next one's.
  redis-cli -p "$CLUSTER_REDIS_PORT" flushall > /dev/null
  if timeout 240 bash "$here/$t.sh" "$bin" "$work/$t" > "$work/$t.log" 2>&1; then
    echo "ok: $t on PostgreSQL + Redis"
  else
    echo "FAIL: $t on PostgreSQL + Redis:"
    tail -n 30 "$work/$t.log"
    status=1
  fi
done
exit $status
