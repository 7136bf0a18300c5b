#!/usr/bin/env bash
# The day's course through dorvik-server, its clock set by the test: two data folders (and two
# random seeds) fly the same course on the same day, and another course the next day. A day's
# record counts on that day's board only, never another day's; the ranking's day switch shows
# the day's boards through real taps. Offline, the device's UTC day is flown.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"

day1=2026-07-01
day2=2026-07-02
# Seconds from now to noon UTC of that day: the server's clock offset.
noon() {
  python3 -c "import calendar,sys,time; print(calendar.timegm(time.strptime(sys.argv[1] + ' 12', '%Y-%m-%d %H')) - int(time.time()))" "$1"
}

cat > "$work/daily.script" <<'SCRIPT'
1 tap buttonOk
6.5 tap Menu_Main/btn_daily
8 autopilot on
14 autopilot off
22 quit
SCRIPT
fly() {  # fly NAME SEED: a day's run from data folder NAME, its record kept in NAME.runs
  "$bin" --headless --seed "$2" --script "$work/daily.script" --trace "$work/$1.jsonl" \
      --data-dir "$work/$1" --record-runs "$work/$1.runs" --backend "$server_url" \
      > "$work/$1.log" 2>&1 || fail "game run $1 (see $work/$1.log)"
  [ -s "$work/$1.runs/run-0001.run" ] || fail "$1 kept no record"
}
# What the checks read of a run: the day it flew, its walls, its record.
cat > "$work/course.py" <<'PY'
import json, os
def course(name):
    ev = [json.loads(l) for l in open(os.path.join(os.environ["WORK"], name + ".jsonl"))]
    days = [e["day"] for e in ev if e["ev"] == "daily_run"]
    walls = [(e["n"], e["gap_top"], e["gap_bottom"], e["pattern"]) for e in ev if e["ev"] == "wall"]
    return days, walls
def record(name):
    return open(os.path.join(os.environ["WORK"], name + ".runs", "run-0001.run"), "rb").read()
PY
export WORK="$work" DAY1=$day1 DAY2=$day2 PYTHONPATH="$work:$PYTHONPATH"

start_server day1 "sqlite:$work/server.sqlite" --clock-offset="$(noon $day1)"
fly a 3
fly b 4
timeout 60 python3 - <<'PY' || fail "the same course on one day"
import base64, os
from course import course, record
from server_client import Client, check
day1, day2 = os.environ["DAY1"], os.environ["DAY2"]
(da, wa), (db, wb) = course("a"), course("b")
check(da == [day1] and db == [day1], f"the day flown: {da} {db}")
n = min(len(wa), len(wb))
check(n >= 3 and wa[:n] == wb[:n], f"two data folders, two courses: {wa[:n]} / {wb[:n]}")

def submit(client, data, day):
    out = client.ok("ExecuteCloudScript", {"FunctionName": "submitRun", "FunctionParameter":
                                           {"Record": base64.b64encode(data).decode(), "Day": day}})
    return out["FunctionResult"]
def board(client, version):
    rows = client.ok("GetLeaderboard", {"StatisticName": "DailyScore", "MaxResultsCount": 100,
                                        "Version": version})
    return rows["Version"], [(r["PlayFabId"], r["StatValue"]) for r in rows["Leaderboard"]]

alice = Client().login("alice")
got = submit(alice, record("a"), day2)
check(got["Accepted"] is False and got["Reason"] == "FutureDay", f"tomorrow: {got}")
got = submit(alice, record("a"), day1)
check(got["Accepted"] is True and got["Day"] == day1, f"today's run: {got}")
v1 = got["DayVersion"]
check(board(alice, v1) == (v1, [(alice.id, got["Score"])]), f"the day's board: {board(alice, v1)}")
check(board(alice, v1 + 1)[1] == [] and board(alice, v1 - 1)[1] == [], "another day's board")
today = alice.ok("GetLeaderboard", {"StatisticName": "DailyScore", "MaxResultsCount": 10})
check(today["Version"] == v1, f"today's version: {today['Version']}")
open(os.path.join(os.environ["WORK"], "v1"), "w").write(str(v1))
PY

# The ranking's day switch, by taps: the day's board (alice's row), the day before (none), back.
cat > "$work/ranking.script" <<'SCRIPT'
1 tap Menu_Main/btn_ranking
2 tap Popup_Privacy/root/btn_ok
4 tap Menu_Ranking/btn_board
6 tap Menu_Ranking/btn_prev_day
8 tap Menu_Ranking/btn_next_day
10 tap Menu_Ranking/btn_board
12 quit
SCRIPT
"$bin" --headless --seed 3 --script "$work/ranking.script" --trace "$work/ranking.jsonl" \
    --data-dir "$work/a" --backend "$server_url" > "$work/ranking.log" 2>&1 ||
    fail "the ranking's day switch (see $work/ranking.log)"
V1=$(cat "$work/v1") timeout 30 python3 - <<'PY' || fail "the ranking's day switch"
import json, os
from server_client import check
v1 = int(os.environ["V1"])
ev = [json.loads(l) for l in open(os.path.join(os.environ["WORK"], "ranking.jsonl"))]
boards, lists = [], []
for e in ev:
    if e["ev"] == "ranking_board":
        boards.append(e["board"])
    if e["ev"] == "ranking_list" and boards:
        lists.append((boards[-1], e["rows"]))
want = [f"DailyScore@{v1}", f"DailyScore@{v1 - 1}", f"DailyScore@{v1}", "TopScore"]
check(boards == want, f"boards switched to: {boards}")
shown = dict(lists)
check(shown.get(f"DailyScore@{v1}") == 1 and shown.get(f"DailyScore@{v1 - 1}") == 0,
      f"rows shown: {lists}")
PY
stop_server

# The next day: another course; one day's record is no run of the other day's course, and each
# day's board keeps its own rows.
start_server day2 "sqlite:$work/server.sqlite" --clock-offset="$(noon $day2)"
fly c 3
V1=$(cat "$work/v1") timeout 60 python3 - <<'PY' || fail "the next day's course"
import base64, os
from course import course, record
from server_client import Client, check
day1, day2, v1 = os.environ["DAY1"], os.environ["DAY2"], int(os.environ["V1"])
(da, wa), (dc, wc) = course("a"), course("c")
check(dc == [day2], f"the day flown: {dc}")
n = min(len(wa), len(wc))
check(n >= 3 and wa[:n] != wc[:n], f"the next day flew the same course: {wc[:n]}")
bob = Client().login("bob")
def submit(data, day):
    out = bob.ok("ExecuteCloudScript", {"FunctionName": "submitRun", "FunctionParameter":
                                        {"Record": base64.b64encode(data).decode(), "Day": day}})
    return out["FunctionResult"]
got = submit(record("c"), day1)
check(got["Accepted"] is False and got["Reason"] == "OtherCourse", f"today's run as yesterday's: {got}")
got = submit(record("a"), day2)
check(got["Accepted"] is False and got["Reason"] == "OtherCourse", f"yesterday's run as today's: {got}")
got = submit(record("c"), day2)
check(got["Accepted"] is True and got["DayVersion"] == v1 + 1, f"today's run: {got}")
def rows(version):
    out = bob.ok("GetLeaderboard", {"StatisticName": "DailyScore", "MaxResultsCount": 100,
                                    "Version": version})
    return [r["PlayFabId"] for r in out["Leaderboard"]]
alice = Client().login("alice")
check(rows(v1 + 1) == [bob.id], f"today's board: {rows(v1 + 1)}")
check(rows(v1) == [alice.id], f"yesterday's board: {rows(v1)}")
PY
stop_server

# Offline the day is the device's own UTC day (no news to close first).
grep -v buttonOk "$work/daily.script" > "$work/offline.script"
"$bin" --headless --seed 3 --script "$work/offline.script" --trace "$work/d.jsonl" \
    --data-dir "$work/d" --backend none > "$work/d.log" 2>&1 || fail "offline run (see $work/d.log)"
timeout 30 python3 - <<'PY' || fail "the offline day"
import datetime
from course import course
from server_client import check
days, walls = course("d")
today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
check(days == [today] and walls, f"offline day: {days}, {len(walls)} walls")
PY
# The game's own day's run, with the privacy terms accepted: it goes with its day and lands on
# the day's board; one flown while the server is away waits in the data folder and goes once,
# at the next start with the server back.
today=$(date -u +%Y-%m-%d)
cat > "$work/consent.script" <<'SCRIPT'
1 tap buttonOk
2 tap Menu_Main/btn_ranking
3 tap Popup_Privacy/root/btn_ok
4 tap Menu_Ranking/btn_main
6.5 tap Menu_Main/btn_daily
8 autopilot on
14 autopilot off
22 quit
SCRIPT
printf '8 quit\n' > "$work/idle.script"
game() {  # game NAME SCRIPT BACKEND: one start of the game on data folder e
  "$bin" --headless --seed 6 --script "$work/$2" --trace "$work/$1.jsonl" --data-dir "$work/e" \
      --backend "$3" > "$work/$1.log" 2>&1 || fail "game $1 (see $work/$1.log)"
}
start_server today "sqlite:$work/server.sqlite"
game e1 consent.script "$server_url"
gone_url=$server_url
stop_server
game e2 offline.script "$gone_url"
pending=$(ls "$work/e/runs/pending" 2>/dev/null | grep -c '\.json$')
[ "$pending" = 1 ] || fail "the run flown with the server away is not waiting: $pending waiting"
grep -q "\"Day\":\"$today\"" "$work/e/runs/pending/"*.json || fail "the waiting run lost its day"
start_server back "sqlite:$work/server.sqlite"
game e3 idle.script "$server_url"
[ -z "$(ls "$work/e/runs/pending" 2>/dev/null | grep '\.json$')" ] ||
  fail "the waiting run is still waiting after it was sent"
TODAY=$today timeout 30 python3 - <<'PY' || fail "the game's own day's runs"
import datetime, json, os
from server_client import Client, check
work, today = os.environ["WORK"], os.environ["TODAY"]
def events(name):
    return [json.loads(l) for l in open(os.path.join(work, name + ".jsonl"))]
def sent(name):
    return [e for e in events(name) if e["ev"] == "backend_request" and
            e.get("call") == "ExecuteCloudScript"]
def scores(name):
    return [e["score"] for e in events(name) if e["ev"] == "game_over"]
check(len(sent("e1")) == 1 and scores("e1") and scores("e1")[0] > 0,
      f"the day's run went once: {len(sent('e1'))} sends, scores {scores('e1')}")
resent = [e for e in events("e3") if e["ev"] == "run_resent"]
check([e["day"] for e in resent] == [today], f"resent at the next start: {resent}")
check(not [e for e in events("e3") if e["ev"] == "run_refused"], "the waiting run was refused")
version = (datetime.date.fromisoformat(today) - datetime.date(1970, 1, 1)).days
board = Client().login("carol").ok("GetLeaderboard", {"StatisticName": "DailyScore",
                                                      "MaxResultsCount": 100, "Version": version})
best = max(scores("e1") + scores("e2"))
values = [r["StatValue"] for r in board["Leaderboard"]]
check(values == [best], f"the day's board holds the game's best of both runs: {values}, best {best}")
PY
stop_server
echo ok
