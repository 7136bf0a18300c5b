#!/usr/bin/env bash
# kill -9 during a burst of writes: after a restart on the same store every acknowledged
# write is there, and the store opens.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/crash.sqlite"

start_server first "$db" --no-throttle
timeout 60 python3 - <<'EOF' &
import json, os, threading
from server_client import Client
work = os.environ["WORK"]
players = [Client().login(f"burst-{i}") for i in range(6)]
json.dump({p.id: f"burst-{i}" for i, p in enumerate(players)}, open(f"{work}/players.json", "w"))
open(f"{work}/ready", "w").close()
lock = threading.Lock()
acked = open(f"{work}/acked.txt", "w")


def burst(p):
    n = 0
    while True:
        n += 1
        key = f"w{n}"
        try:
            status, answer = p.call("UpdateUserData", {"Data": {key: f"value-{n}"}})
        except Exception:
            return  # the server is gone
        if status == 200 and answer.get("code") == 200:
            # Written only once the answer arrived: the server acknowledged it.
            with lock:
                acked.write(f"{p.id} {key} value-{n}\n")
                acked.flush()


threads = [threading.Thread(target=burst, args=(p,)) for p in players]
for t in threads:
    t.start()
for t in threads:
    t.join()
EOF
writer=$!
for i in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || fail "the writers did not start"
sleep 1.5
kill -9 "$server_pid"
wait "$server_pid" 2>/dev/null
wait "$writer"
count=$(wc -l < "$work/acked.txt")
[ "$count" -ge 20 ] || fail "only $count writes were acknowledged before the kill"

start_server second "$db" --no-throttle
timeout 60 python3 - <<'EOF' || fail "acknowledged writes lost after kill -9"
import json, os
from server_client import Client, check
work = os.environ["WORK"]
players = json.load(open(f"{work}/players.json"))
clients = {pid: Client().login(custom) for pid, custom in players.items()}
stored = {pid: {k: v["Value"] for k, v in c.ok("GetUserData", {})["Data"].items()}
          for pid, c in clients.items()}
lost = []
lines = open(f"{work}/acked.txt").read().splitlines()
for line in lines:
    pid, key, value = line.split()
    if stored[pid].get(key) != value:
        lost.append(line)
check(not lost, f"{len(lost)} of {len(lines)} acknowledged writes lost, e.g. {lost[:3]}")
print(f"{len(lines)} acknowledged writes all present")
EOF
stop_server
echo "server_crash: all checks passed"
