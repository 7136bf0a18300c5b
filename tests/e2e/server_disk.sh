#!/usr/bin/env bash
# A store that cannot grow: writes answer 503 / ServiceUnavailable while reads go on, and every
# acknowledged write is still there once there is room again. The full disk is played by a
# file-size limit (ulimit -f), which needs no root and no real disk to fill.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/disk.sqlite"

# The limit applies to this subshell's server only (3 MB: a few 250 KB records fit, then not).
( ulimit -f 3000; start_server small "$db" --no-throttle; echo "$server_pid" > "$work/pid"; wait "$server_pid" ) &
for i in $(seq 300); do [ -s "$work/pid" ] && break; sleep 0.05; done
[ -s "$work/pid" ] || fail "the size-limited server did not start"
server_pid=$(cat "$work/pid")
started_pids+=("$server_pid")
export SERVER_URL=$(sed -n 's/^listening on //p' "$work/small.out")
timeout 60 python3 - <<'EOF' || fail "full store"
import json, os
from server_client import Client, check
c = Client().login("filler")
acked, refused = [], None
for i in range(60):
    status, answer = c.call("UpdateUserData", {"Data": {f"k{i}": f"{i:02d}" * 125000}})
    if status == 200:
        acked.append(f"k{i}")
        continue
    refused = (status, answer)
    break
check(refused is not None, "the store never filled up")
check(acked, "nothing was written before the store filled up")
status, answer = refused
check(status == 503 and answer.get("errorCode") == 1123 and answer.get("error") ==
      "ServiceUnavailable", f"a write to a full store: {status} {answer}")
# Reads go on, from the same player and from a new connection.
data = c.ok("GetUserData", {"Keys": [acked[0]]})["Data"]
check(data[acked[0]]["Value"] == "00" * 125000, "a read after the failure")
now = Client().call("GetTime", {}, ticket=c.ticket)
check(now[0] == 200, f"GetTime on a full store: {now}")
json.dump(acked, open(os.path.join(os.environ["WORK"], "acked.json"), "w"))
EOF
kill -TERM "$server_pid"; wait
grep -q "disk\|full\|store" "$work/small.err" || fail "the failure was not logged"

start_server roomy "$db" --no-throttle
timeout 60 python3 - <<'EOF' || fail "after the store had room again"
import json, os
from server_client import Client, check
acked = json.load(open(os.path.join(os.environ["WORK"], "acked.json")))
c = Client().login("filler")
data = c.ok("GetUserData", {})["Data"]
check(all(k in data for k in acked), f"acknowledged writes lost: {sorted(data)} vs {acked}")
c.ok("UpdateUserData", {"Data": {"after": "room"}})
EOF
stop_server
echo "server_disk: all checks passed"
