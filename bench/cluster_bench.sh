#!/usr/bin/env bash
# server_bench against 1 and then 2 dorvik-server processes sharing one PostgreSQL and one Redis
# (a throwaway cluster on loopback): the same call mix as the single-server benchmark, several
# runs each (one and two servers taking turns, so a change in the machine's load hits both
# alike), then GetLeaderboardAroundPlayer on a Redis board of 10,000,000 players.
# Everything is pinned: each server has CPUs of its own (the same budget in the one- and the
# two-server runs, so the ratio measures the servers), the load generator and the stores others.
#   bench/cluster_bench.sh [--build DIR] [--runs N] [--seconds S] [--board N] [--threads N]
#     [--connections N] [--server-cpus A/B] [--load-cpus LIST] [--store-cpus LIST] [--keep DIR]
#     [--server PATH]
# (--board 0 leaves the big board out; --keep DIR keeps each run's full output there; --server
# runs another dorvik-server build, to compare)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build"
runs=5 seconds=8 board=10000000 threads=4 connections=64
server_cpus=6/7 load_cpus=8-9 store_cpus=10-14 keep="" server=""
while [ $# -gt 0 ]; do
  case $1 in
    --server-cpus) server_cpus=$2; shift 2 ;;
    --load-cpus) load_cpus=$2; shift 2 ;;
    --store-cpus) store_cpus=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --board) board=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--seconds S] [--board N] [--threads N] [--connections N]" \
      "[--server-cpus A/B] [--load-cpus LIST] [--store-cpus LIST] [--keep DIR] [--server PATH]" >&2; exit 2 ;;
  esac
done
bench="$build/bench/server_bench"
[ -x "$bench" ] || { echo "no $bench: build with -DDORVIK_BENCH=ON" >&2; exit 1; }
source "$here/../scripts/cluster_lib.bash"
missing=$(cluster_missing)
[ -z "$missing" ] || { echo "missing: $missing (bash scripts/setup.sh installs them)" >&2; exit 1; }
trap cluster_stop EXIT
CLUSTER_CPUS=$store_cpus cluster_start
out=$(mktemp -d /tmp/dorvik_cluster_bench.XXXXXX)
echo "machine: $(nproc --all) cores; servers on CPUs $server_cpus (one each), load on $load_cpus," \
  "PostgreSQL + Redis on $store_cpus; server threads $threads each; $connections connections;" \
  "$runs runs of ${seconds}s"
run_bench() { taskset -c "$load_cpus" "$bench" --pg "$PG_URL" --redis "$REDIS_URL" \
  --server-threads "$threads" --server-cpus "$server_cpus" ${server:+--server "$server"} "$@"; }
for r in $(seq "$runs"); do
  for n in 1 2; do
    redis-cli -p "$CLUSTER_REDIS_PORT" flushall > /dev/null
    run_bench --servers "$n" --seconds "$seconds" --connections "$connections" --no-boards \
      > "$out/mix-$n-$r.txt"
  done
done
if [ "$board" -gt 0 ]; then
  redis-cli -p "$CLUSTER_REDIS_PORT" flushall > /dev/null
  run_bench --servers 2 --no-mix --redis-board "$board" > "$out/board.txt"
fi
python3 - "$out" "$runs" <<'PY'
import re, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def parse(path):
    text = open(path).read()
    peak = text.split("mix paced at half the peak:")[0]
    half = text.split("mix paced at half the peak:")[1]
    rate = float(re.search(r"requests/s: (\d+)", peak).group(1))
    cpu = float(re.search(r"server CPU: ([\d.]+) cores", peak).group(1))
    def p99s(block):
        return {m.group(1): float(m.group(2))
                for m in re.finditer(r"^\s+(\S+)\s+n=\d+\s+p50\s+[\d.]+ ms\s+p99\s+([\d.]+) ms", block, re.M)}
    return rate, p99s(peak), p99s(half), cpu
rates = {}
for n in (1, 2):
    results = [parse(f"{out}/mix-{n}-{r}.txt") for r in range(1, runs + 1)]
    rates[n] = statistics.median(r[0] for r in results)
    print(f"{n} server(s): median {rates[n]:.0f} requests/s at the peak "
          f"(runs: {', '.join(str(int(r[0])) for r in results)}; "
          f"server CPU {statistics.median(r[3] for r in results):.2f} cores together)")
    calls = results[0][2].keys()
    print("  p99 per call at half the peak (median of runs):")
    for call in calls:
        print(f"    {call:28s} {statistics.median(r[2][call] for r in results):8.3f} ms")
print(f"two servers / one: {rates[2] / rates[1]:.2f}x")
import os
if os.path.exists(f"{out}/board.txt"):
    print(open(f"{out}/board.txt").read().strip().splitlines()[-1].strip())
PY
if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$out"/*.txt "$keep"/; fi
rm -rf "$out"
