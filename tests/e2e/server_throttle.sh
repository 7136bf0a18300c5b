#!/usr/bin/env bash
# Throttling from the title configuration: per player and per address, 429 with Retry-After and
# 1199; an operator's new limits reach the running server; --no-throttle turns it off.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/throttle.sqlite"

start_server limited "$db"
# Small limits, set the way an operator would: export, edit, import.
admin --db "$db" export "$work/title.json" > /dev/null || fail "export"
python3 - "$work/title.json" <<'EOF' || fail "editing the limits"
import json, sys
title = json.load(open(sys.argv[1]))
title["throttle"] = {"player": {"requests": 5, "seconds": 60},
                     "address": {"requests": 40, "seconds": 60}}
json.dump(title, open(sys.argv[1], "w"))
EOF
admin --db "$db" import "$work/title.json" > /dev/null || fail "import"

timeout 60 python3 - <<'EOF' || fail "throttling"
import time
from server_client import Client, check


def throttled(status, answer, headers=None):
    return status == 429 and answer.get("errorCode") == 1199 and \
        answer.get("error") == "APIClientRequestRateLimitExceeded" and \
        answer.get("retryAfterSeconds", 0) > 0


# The new limits arrive within a few seconds.
c = Client().login("busy")
deadline = time.time() + 10
while True:
    results = [c.call("GetTime", {}) for _ in range(6)]
    if any(throttled(*r) for r in results):
        break
    check(time.time() < deadline, "the player's limit never took effect")
    time.sleep(0.5)
status, headers, body = c.raw("POST", "/Client/GetTime", b"{}",
                              {"Content-Type": "application/json", "X-Authorization": c.ticket})
check(status == 429 and int(headers.get("retry-after", "0")) > 0,
      f"no Retry-After with 429: {status} {headers}")

# Another player is not held back by the first one's limit...
other = Client().login("calm")
status, answer = other.call("GetTime", {})
check(status == 200, f"a second player was throttled for the first: {answer}")

# ...but one address is, across players (logins count too).
seen = None
for i in range(60):
    status, answer = Client().call("LoginWithCustomID", {"TitleId": "D0RV1K",
                                                         "CustomId": f"many-{i}",
                                                         "CreateAccount": True}, ticket=False)
    if status != 200:
        seen = (status, answer)
        break
check(seen is not None and throttled(*seen), f"the address limit never answered 429: {seen}")
EOF
stop_server

start_server free "$db" --no-throttle
timeout 60 python3 - <<'EOF' || fail "--no-throttle"
from server_client import Client, check
c = Client().login("busy")
for _ in range(50):
    status, answer = c.call("GetTime", {})
    check(status == 200, f"throttled with --no-throttle: {answer}")
EOF
stop_server
echo "server_throttle: all checks passed"
