#!/usr/bin/env bash
# The server's figures beside their anchors, measured in the same rounds under the same load:
# dorvik-server (SQLite) replaying the game's mix and GetTime, and nginx answering a constant
# small JSON body, each pinned to the same CPUs, each loaded by the same wrk on CPUs of its own;
# then Redis under redis-benchmark (GET, ZREVRANK) on the same CPUs. Reports requests per
# server CPU-second, the ratios to nginx, and p50 / p99, for each population of players; and
# the mix's p50 / p99 at half its peak (the same wrk on a fixed schedule at half the rate the
# round's full-speed mix reached), with the p99 of its reads and its writes apart, beside the
# disk's own floor under a durable write measured in the same rounds: p50 / p99 of a plain
# fdatasync of a small append on the store's filesystem (bench/anchors/fdatasync.py).
#
#   bench/server_anchor.sh [--build DIR] [--players "1000 100000 1000000"] [--rounds N]
#                          [--seconds S] [--connections N] [--server-cpus LIST] [--load-cpus LIST]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build-rel players="1000 100000 1000000" rounds=5 seconds=5 connections=64
server_cpus=0-1 load_cpus=2-5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --server-cpus) server_cpus=$2; shift 2 ;;
    --load-cpus) load_cpus=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--players LIST] [--rounds N] [--seconds S] [--connections N] [--server-cpus LIST] [--load-cpus LIST]" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
# The anchors' tools are only for this benchmark, so they are installed here, not by setup.sh.
if ! command -v wrk >/dev/null || ! { command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; }; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wrk nginx-light >/dev/null
fi
for tool in wrk nginx redis-server redis-benchmark redis-cli taskset python3; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "server_anchor: $tool is missing (install it from Debian's packages)" >&2; exit 1; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
threads=$(python3 -c "import sys
n=0
for part in sys.argv[1].split(','):
    a,_,b=part.partition('-'); n+=int(b or a)-int(a)+1
print(n)" "$server_cpus")

work=$(mktemp -d /tmp/dorvik-anchor-XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# CPU seconds (user + system) of a process and its threads, children included when asked.
cpu_of() {
  python3 - "$@" <<'PY'
import os, sys
hz = os.sysconf("SC_CLK_TCK")
total = 0
for pid in sys.argv[1:]:
    try:
        f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        total += int(f[11]) + int(f[12])
    except OSError:
        pass
print(total / hz)
PY
}
wait_http() {
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1$2" && return 0
    sleep 0.1
  done
  echo "server_anchor: nothing answers on port $1" >&2; exit 1
}
# One wrk phase: prints "requests_per_s p50_ms p99_ms non2xx read_p99_ms write_p99_ms".
run_wrk() {
  local port=$1; shift
  env "$@" taskset -c "$load_cpus" wrk -t "$connections" -c "$connections" -d "${seconds}s" --latency \
    -s "$here/anchors/mix.lua" "http://127.0.0.1:$port" >"$work/wrk.out" 2>&1 || { cat "$work/wrk.out" >&2; exit 1; }
  python3 - "$work/wrk.out" <<'PY' || { cat "$work/wrk.out" >&2; exit 1; }
import re, sys
t = open(sys.argv[1]).read()
def ms(s):
    v, u = re.match(r"([\d.]+)(us|ms|s)", s).groups()
    return float(v) * {"us": 1e-3, "ms": 1, "s": 1e3}[u]
rate = float(re.search(r"Requests/sec:\s+([\d.]+)", t).group(1))
# The latency distribution's own lines: "+/- Stdev" columns also end in "...50%".
p50 = ms(re.search(r"^\s+50%\s+(\S+)", t, re.M).group(1))
p99 = ms(re.search(r"^\s+99%\s+(\S+)", t, re.M).group(1))
bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", t)
calls = re.search(r"^calls: read (\S+) (\S+) write (\S+) (\S+)", t, re.M)
read99, write99 = (calls.group(2), calls.group(4)) if calls else ("-", "-")
print(rate, p50, p99, bad.group(1) if bad else 0, read99, write99)
PY
}
# A phase against a process set: "rate per_cpu_second p50 p99 non2xx read_p99 write_p99".
measure() {
  local port=$1 procs=$2; shift 2
  local before after
  before=$(cpu_of $procs)
  read -r rate p50 p99 bad read99 write99 < <(run_wrk "$port" "$@")
  after=$(cpu_of $procs)
  python3 -c "import sys; r,c=float(sys.argv[1]),float(sys.argv[2])-float(sys.argv[3]); s=float(sys.argv[4]); print(r, r*s/max(c,1e-9), *sys.argv[5:])" \
    "$rate" "$after" "$before" "$seconds" "$p50" "$p99" "$bad" "$read99" "$write99"
}

# nginx: a constant answer of the same envelope, one worker per server CPU.
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
worker_cpu_affinity auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    keepalive_requests 1000000;
    location / { default_type application/json;
      return 200 '{"code":200,"status":"OK","data":{"SessionTicket":"anchor","PlayFabId":"0000000000000001","Time":"2026-01-01T00:00:00Z"}}'; }
  }
}
CONF
taskset -c "$server_cpus" "$nginx_bin" -c "$work/nginx/nginx.conf" -g "daemon off;" &
pids+=($!)
nginx_master=$!
wait_http "$nginx_port" /
nginx_procs="$nginx_master $(pgrep -P "$nginx_master" | tr '\n' ' ')"

echo "dorvik-server against nginx: server on CPUs $server_cpus ($threads threads / workers), wrk on $load_cpus, $connections connections, ${seconds} s phases, $rounds rounds"
printf "%-10s %-8s %12s %12s %8s %8s %8s\n" players phase "req/s" "req/CPU-s" "p50 ms" "p99 ms" "ratio"
declare -A mix_at mix_nginx
for n in $players; do
  "$build/bench/server_bench" --players "$n" --seed-store "$work/store-$n.sqlite"
  port=$(free_port)
  taskset -c "$server_cpus" "$build/dorvik-server" --listen "127.0.0.1:$port" --db "sqlite:$work/store-$n.sqlite" \
    --no-throttle --threads "$threads" >"$work/server.log" 2>&1 &
  server=$!
  pids+=($server)
  wait_http "$port" /healthz
  measure "$port" "$server" PLAYERS="$n" >/dev/null  # warm: caches, tickets, the WAL
  mix_r=() time_r=() half_r=() lines=()
  for r in $(seq "$rounds"); do
    read -r _ anchor _ _ _ _ _ < <(measure "$nginx_port" "$nginx_procs" PLAYERS="$n")
    read -r rate per p50 p99 bad _ _ < <(measure "$port" "$server" PLAYERS="$n")
    [ "$bad" = 0 ] || { echo "server_anchor: $bad calls of the mix failed" >&2; exit 1; }
    mix_r+=("$(python3 -c "print($per/$anchor)")")
    lines+=("mix $rate $per $p50 $p99")
    half=$(python3 -c "print($rate / 2 / $connections)")
    read -r rate per p50 p99 bad read99 write99 < <(measure "$port" "$server" PLAYERS="$n" RATE="$half")
    [ "$bad" = 0 ] || { echo "server_anchor: $bad calls of the mix at half the peak failed" >&2; exit 1; }
    read -r sync50 sync99 < <(taskset -c "$server_cpus" python3 "$here/anchors/fdatasync.py" "$work" 1)
    half_r+=("$(python3 -c "print($p99/$sync99)")")
    lines+=("mix@half $rate $per $p50 $p99 $read99 $write99")
    lines+=("fdatasync 0 0 $sync50 $sync99")
    read -r rate per p50 p99 bad _ _ < <(measure "$port" "$server" PLAYERS="$n" ONLY=GetTime)
    time_r+=("$(python3 -c "print($per/$anchor)")")
    lines+=("GetTime $rate $per $p50 $p99")
  done
  kill "$server"; wait "$server" 2>/dev/null || true
  median() { printf "%s\n" "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  for phase in mix mix@half fdatasync GetTime; do
    # The median round by CPU-second; at half the peak and for the disk, the median round by p99.
    key=3; [ $phase = mix@half ] || [ $phase = fdatasync ] && key=5
    row=$(printf "%s\n" "${lines[@]}" | awk -v p=$phase '$1==p' | sort -k$key -g | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}')
    read -r _ rate per p50 p99 read99 write99 <<<"$row"
    ratio="        " extra=""
    if [ $phase = mix ]; then ratio=$(printf "%7.3fx" "$(median "${mix_r[@]}")"); mix_at[$n]=$per; mix_nginx[$n]=$(median "${mix_r[@]}"); fi
    [ $phase = GetTime ] && ratio=$(printf "%7.3fx" "$(median "${time_r[@]}")")
    # At half the peak: p99 over the disk's fdatasync p99 of the same round (median), and the
    # p99 of reads and of writes apart.
    if [ $phase = mix@half ]; then
      ratio=$(printf "%7.2fx" "$(median "${half_r[@]}")"); extra="  p99 reads $read99 ms, writes $write99 ms"
    fi
    if [ $phase = fdatasync ]; then
      printf "%-10s %-8s %12s %12s %8.2f %8.2f\n" "$n" "$phase" - - "$p50" "$p99"
      continue
    fi
    printf "%-10s %-8s %12.0f %12.0f %8.2f %8.2f %s%s\n" "$n" "$phase" "$rate" "$per" "$p50" "$p99" "$ratio" "$extra"
  done
done
first=${players%% *} last=${players##* }
if [ "$first" != "$last" ]; then
  # The machine's load moves between populations; each one's ratio to nginx is of its own rounds.
  python3 -c "print('the mix at $last players: %.3fx its rate at $first (per CPU-second, medians); %.3fx as ratios to nginx in their own rounds' % (${mix_at[$last]}/${mix_at[$first]}, ${mix_nginx[$last]}/${mix_nginx[$first]}))"
fi
echo "ratios: mix and GetTime to nginx's per-CPU-second rate; mix@half to the disk's fdatasync p99 (a durable write waits for one)"
echo "targets: mix >= 0.5x nginx, GetTime >= 0.8x nginx, mix at 1M >= 0.9x its rate at 1k, p99 at half the peak <= 5 ms"

# Redis on the same CPUs: the sorted-set rank beside a plain GET.
rport=$(free_port)
taskset -c "$server_cpus" redis-server --port "$rport" --bind 127.0.0.1 --save "" --appendonly no \
  --dir "$work" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.1; done
python3 -c "
import sys
for i in range(0, $last, 1000):
    sys.stdout.write('ZADD board ' + ' '.join(f'{(i+j)*7%5001} m:{i+j}' for j in range(min(1000,$last-i))) + '\n')
" | redis-cli -p "$rport" >/dev/null
redis-cli -p "$rport" set key value >/dev/null
for cmd in "GET key" "ZREVRANK board m:__rand_int__"; do
  out=$(taskset -c "$load_cpus" redis-benchmark -p "$rport" -c "$connections" -n 200000 -r "$last" -q $cmd)
  echo "redis $cmd ($last members): $(echo "$out" | tr '\r' '\n' | grep -o '[0-9.]* requests per second.*' | tail -1)"
done
