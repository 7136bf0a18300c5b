#!/usr/bin/env bash
# Two servers on one PostgreSQL + Redis act as one service: a login through A works through B;
# one coupon redeemed through both at once is granted once; 20 requests for one new name through
# both give one winner; both give the same ranks; a new player's racing first scores keep the
# best; racing logins of one player all work; a key set and removed in one call ends removed. Redis stopped mid-run costs no write and
# no wrong rank, and after a restart plus rebuild-leaderboards the ranks in Redis are exact.
# A server killed with -9 loses no acknowledged write.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/server_lib.bash"
source "$here/../../scripts/cluster_lib.bash"
missing=$(cluster_missing)
if [ -n "$missing" ]; then
  echo "SKIP: cluster tests need $missing (bash scripts/setup.sh installs them)"
  exit 0
fi
trap 'for p in "${started_pids[@]}"; do kill -9 "$p" 2>/dev/null; done; cluster_stop' EXIT
cluster_start "-c fsync=off" || fail "the throwaway cluster did not start"
db=$(cluster_createdb two) || fail "createdb"
# The boards are worked with plain numbers here (racing posts, ties): the shipped title's
# best-score board takes only checked runs, which e2e.server_verified_runs tries.
python3 - "$(dirname "$bin")/assets/backend/title.json" "$work/title.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["statistics"]["TopScore"].pop("verified", None)
json.dump(doc, open(sys.argv[2], "w"))
PY
start_server a "$db" --redis "$REDIS_URL" --no-throttle --title-json "$work/title.json"
pid_a=$server_pid url_a=$server_url
start_server b "$db" --redis "$REDIS_URL" --no-throttle --title-json "$work/title.json"
pid_b=$server_pid url_b=$server_url
export URL_A=$url_a URL_B=$url_b
admin --db "$db" coupon add ONCE gem_1 > /dev/null || fail "coupon add"

timeout 120 python3 - <<'PY' || fail "two servers as one service"
import os, threading
from server_client import Client, check
A, B = os.environ["URL_A"], os.environ["URL_B"]

# A ticket from A is good at B; a write through one is read through the other at once.
a = Client(A).login("shared-player")
b = Client(B)
b.ticket, b.id = a.ticket, a.id
b.ok("UpdateUserData", {"Data": {"save": "v1"}})
check(a.ok("GetUserData", {})["Data"]["save"]["Value"] == "v1", "write through B unseen at A")
check(b.ok("GetAccountInfo", {})["AccountInfo"]["PlayFabId"] == a.id, "account through B")

# One coupon code, one player, redeemed through both servers at once: granted once.
results = []
def redeem(url):
    c = Client(url)
    c.ticket, c.id = a.ticket, a.id
    results.append(c.call("RedeemCoupon", {"CouponCode": "ONCE"}))
threads = [threading.Thread(target=redeem, args=(A if i % 2 else B,)) for i in range(8)]
[t.start() for t in threads]
[t.join() for t in threads]
won = [r for r in results if r[0] == 200]
lost = [r for r in results if r[1].get("errorCode") == 1226]
check(len(won) == 1 and len(lost) == 7, f"coupon: {len(won)} granted, {len(lost)} refused")

# 20 players ask for one new name at once through both servers: exactly one gets it.
players = [Client(A if i % 2 else B).login(f"namer-{i}") for i in range(20)]
barrier = threading.Barrier(20)
named = []
def rename(p):
    barrier.wait()
    named.append(p.call("UpdateUserTitleDisplayName", {"DisplayName": "TheOnlyOne"}))
threads = [threading.Thread(target=rename, args=(p,)) for p in players]
[t.start() for t in threads]
[t.join() for t in threads]
check(sum(1 for s, _ in named if s == 200) == 1, f"name winners: {[s for s, _ in named]}")
check(all(s == 200 or r.get("errorCode") == 1058 for s, r in named), f"name losers: {named}")

# Scores through both (ties included); both servers give the same board, in the right order.
for i, p in enumerate(players):
    p.ok("UpdatePlayerStatistics",
         {"Statistics": [{"StatisticName": "TopScore", "Value": (i * 7) % 5 * 10}]})
def board(url):
    c = Client(url)
    c.ticket, c.id = a.ticket, a.id
    return c.ok("GetLeaderboard", {"StatisticName": "TopScore", "MaxResultsCount": 100})["Leaderboard"]
ba, bb = board(A), board(B)
check(ba == bb and len(ba) == 20, f"boards differ: {len(ba)} {len(bb)}")
values = [r["StatValue"] for r in ba]
check(values == sorted(values, reverse=True), f"board order: {values}")
names = [r.get("DisplayName") for r in ba]
check(names.count("TheOnlyOne") == 1, "the winner's name on the board")
around = players[3].ok("GetLeaderboardAroundPlayer", {"StatisticName": "TopScore",
                                                      "MaxResultsCount": 5})["Leaderboard"]
check(players[3].id in [r["PlayFabId"] for r in around], "around page without the player")

# A new player's first scores posted through both servers at once: every post is answered and
# the best one is kept, once, on both servers' boards.
racer = Client(A).login("racer")
racers = []
for i in range(16):
    c = Client(A if i % 2 else B)
    c.ticket, c.id = racer.ticket, racer.id
    racers.append(c)
barrier = threading.Barrier(16)
posted = []
def post(c, value):
    barrier.wait()
    posted.append(c.call("UpdatePlayerStatistics",
                         {"Statistics": [{"StatisticName": "TopScore", "Value": value}]})[0])
threads = [threading.Thread(target=post, args=(c, 10 + 37 * i % 50)) for i, c in enumerate(racers)]
[t.start() for t in threads]
[t.join() for t in threads]
check(posted == [200] * 16, f"racing posts: {posted}")
best = max(10 + 37 * i % 50 for i in range(16))
for c in racers[:2]:
    rows = c.ok("GetLeaderboard", {"StatisticName": "TopScore", "MaxResultsCount": 100})["Leaderboard"]
    mine = [r["StatValue"] for r in rows if r["PlayFabId"] == racer.id]
    check(mine == [best], f"race board: {mine}, not [{best}]")

# One known player logging in through both servers at once: every login gets a ticket that
# both servers accept.
barrier = threading.Barrier(10)
logins = []
def relogin(url):
    barrier.wait()
    logins.append((url, Client(url).login("shared-player")))
threads = [threading.Thread(target=relogin, args=(A if i % 2 else B,)) for i in range(10)]
[t.start() for t in threads]
[t.join() for t in threads]
check({c.id for _, c in logins} == {a.id}, "one identity, one account")
for url, c in logins:
    other = Client(B if url == A else A)
    other.ticket, other.id = c.ticket, c.id
    other.ok("GetUserData", {})

# Setting and removing in one call: a key both set and removed ends removed, the version moves
# by one.
v0 = a.ok("GetUserData", {})["DataVersion"]
a.ok("UpdateUserData", {"Data": {"gone": "x", "kept": "y"}})
answer = b.ok("UpdateUserData", {"Data": {"gone": "again", "new": "z"}, "KeysToRemove": ["gone", "never"]})
data = a.ok("GetUserData", {})
check(answer["DataVersion"] == v0 + 2 and data["DataVersion"] == v0 + 2,
      f"versions: {v0} {answer} {data['DataVersion']}")
check({k: v["Value"] for k, v in data["Data"].items()} == {"save": "v1", "kept": "y", "new": "z"},
      f"set and removed together: {data['Data']}")
print("two servers act as one")
PY

# Redis dies mid-run: writes go on, ranks answer (from PostgreSQL) and stay exact.
cluster_redis_stop
timeout 120 python3 - <<'PY' || fail "with Redis stopped"
import os
from server_client import Client, check
A, B = os.environ["URL_A"], os.environ["URL_B"]
late = [Client(A if i % 2 else B).login(f"late-{i}") for i in range(4)]
for i, p in enumerate(late):
    p.ok("UpdatePlayerStatistics", {"Statistics": [{"StatisticName": "TopScore", "Value": 100 + i}]})
    p.ok("UpdateUserData", {"Data": {"k": "while-redis-was-down"}})
    p.ok("GetTitleData", {})
for url in (A, B):
    c = Client(url)
    c.ticket, c.id = late[0].ticket, late[0].id
    status, answer = c.call("GetLeaderboard", {"StatisticName": "TopScore", "MaxResultsCount": 100})
    check(status in (200, 503), f"board without Redis: {status} {answer}")
    if status == 200:
        rows = answer["data"]["Leaderboard"]
        check(len(rows) == 25 and rows[0]["StatValue"] == 103, f"board without Redis: {rows[:2]}")
print("Redis down: nothing failed")
PY
cluster_redis_start || fail "Redis did not start again"
admin --db "$db" --redis "$REDIS_URL" rebuild-leaderboards | grep -q "25 row(s)" || fail "rebuild-leaderboards"
timeout 60 python3 - "$REDIS_URL" <<'PY' || fail "ranks after the rebuild"
import os, subprocess, sys
from server_client import Client, check
A, B = os.environ["URL_A"], os.environ["URL_B"]
port = sys.argv[1].rsplit(":", 1)[1]
card = subprocess.run(["redis-cli", "-p", port, "zcard", "dorvik:z:TopScore"], capture_output=True,
                      text=True).stdout.strip()
check(card == "25", f"Redis holds {card} rows, not 25")
c = Client(A).login("late-0")
ba = c.ok("GetLeaderboard", {"StatisticName": "TopScore", "MaxResultsCount": 100})["Leaderboard"]
c2 = Client(B)
c2.ticket, c2.id = c.ticket, c.id
bb = c2.ok("GetLeaderboard", {"StatisticName": "TopScore", "MaxResultsCount": 100})["Leaderboard"]
check(ba == bb and len(ba) == 25, "boards after the rebuild differ")
check([r["StatValue"] for r in ba[:4]] == [103, 102, 101, 100], f"top after the rebuild: {ba[:4]}")
check([r["Position"] for r in ba] == list(range(25)), "positions after the rebuild")
print("ranks exact after the rebuild")
PY

# kill -9 of A during a burst of writes through A and B: every acknowledged write is there.
timeout 60 python3 - <<'PY' &
import os, threading
from server_client import Client
A, B = os.environ["URL_A"], os.environ["URL_B"]
work = os.environ["WORK"]
players = [Client(A if i % 2 else B).login(f"burst-{i}") for i in range(6)]
open(f"{work}/ready", "w").close()
lock = threading.Lock()
acked = open(f"{work}/acked.txt", "w")
def burst(p, i):
    n = 0
    while n < 3000:
        n += 1
        try:
            status, answer = p.call("UpdateUserData", {"Data": {f"w{n}": f"value-{n}"}})
        except Exception:
            return  # that server is gone
        if status == 200:
            with lock:
                acked.write(f"burst-{i} w{n} value-{n}\n")
                acked.flush()
threads = [threading.Thread(target=burst, args=(p, i)) for i, p in enumerate(players)]
[t.start() for t in threads]
[t.join() for t in threads]
PY
writer=$!
for _ in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
sleep 1
kill -9 "$pid_a"
wait "$pid_a" 2> /dev/null
wait "$writer"
timeout 60 python3 - <<'PY' || fail "acknowledged writes lost after kill -9"
import os
from server_client import Client, check
B = os.environ["URL_B"]
lines = open(os.path.join(os.environ["WORK"], "acked.txt")).read().splitlines()
check(len(lines) >= 20, f"only {len(lines)} writes acknowledged")
stored = {}
lost = []
for line in lines:
    custom, key, value = line.split()
    if custom not in stored:
        c = Client(B).login(custom)
        stored[custom] = {k: v["Value"] for k, v in c.ok("GetUserData", {})["Data"].items()}
    if stored[custom].get(key) != value:
        lost.append(line)
check(not lost, f"{len(lost)} of {len(lines)} acknowledged writes lost")
print(f"{len(lines)} acknowledged writes all there")
PY
server_pid=$pid_b
stop_server
echo "cluster_two_servers: all checks passed"
