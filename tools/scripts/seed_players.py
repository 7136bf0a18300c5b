#!/usr/bin/env python3
"""Fills a running dorvik-server with players on the best-score board, for looking at a full
ranking: seed_players.py URL COUNT [FIRST_NAME FIRST_SCORE]. Player i is "Pilot NNN" with a
score that falls with i; the first one may be given its own name and score (a long name, a
seven-digit score). Loopback or a test server only: every player is a new account."""
import json
import sys
import urllib.request

url, count = sys.argv[1].rstrip("/"), int(sys.argv[2])
first_name = sys.argv[3] if len(sys.argv) > 3 else None
first_score = int(sys.argv[4]) if len(sys.argv) > 4 else None


def call(name, body, ticket=None):
    req = urllib.request.Request(f"{url}/Client/{name}", data=json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"})
    if ticket:
        req.add_header("X-Authorization", ticket)
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())["data"]


for i in range(count):
    login = call("LoginWithCustomID",
                 {"TitleId": "D0RV1K", "CustomId": f"seed-player-{i}", "CreateAccount": True})
    ticket = login["SessionTicket"]
    name = first_name if i == 0 and first_name else f"Pilot {i:03d}"
    score = first_score if i == 0 and first_score is not None else 90000 - 37 * i
    call("UpdateUserTitleDisplayName", {"DisplayName": name}, ticket)
    call("UpdatePlayerStatistics", {"Statistics": [{"StatisticName": "TopScore", "Value": score}]},
         ticket)
print(f"{count} players on TopScore", file=sys.stderr)
