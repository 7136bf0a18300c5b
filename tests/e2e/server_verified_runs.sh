#!/usr/bin/env bash
# Verified scores through dorvik-server, on a title whose TopScore is marked verified: a plain
# update of it is refused; a run's record sent through ExecuteCloudScript submitRun is flown
# again and posts only when it ends where it says (a forged score is refused and the board
# stays as it was); damaged, oversized and future-version records get their reasons; the best
# run's record is kept for others to watch; 1,000 re-flies under load leave no worker stuck.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"

# Two real runs of the game: a short one and a longer one.
for run in 1 2; do
  printf '0.2 autopilot on\n%s autopilot off\n%s quit\n' $((run * 12)) $((run * 12 + 10)) > "$work/s$run.txt"
  "$bin" --headless --seed $((run + 20)) --start-scene SceneGame --script "$work/s$run.txt" \
      --data-dir "$work/game$run" --record-runs "$work/records" --backend none \
      > "$work/game$run.log" 2>&1 || fail "game run $run (see $work/game$run.log)"
done
[ -s "$work/records/run-0002.run" ] || fail "the game kept no records"

python3 - "$(dirname "$bin")/assets/backend/title.json" "$work/title.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["statistics"]["TopScore"]["verified"] = True
doc["throttle"] = {"player": {"requests": 0, "seconds": 60}, "address": {"requests": 0, "seconds": 60}}
json.dump(doc, open(sys.argv[2], "w"))
PY
start_server runs "sqlite:$work/runs.sqlite" --title-json "$work/title.json"
RECORDS="$work/records" timeout 240 python3 - <<'EOF' || fail "verified run checks"
import base64, json, os, threading, zlib
from server_client import Client, check

records = [open(os.path.join(os.environ["RECORDS"], f"run-000{i}.run"), "rb").read() for i in (1, 2)]

def claim_offsets(data):
    """Where the claimed score's varint starts and ends (the claim follows the events)."""
    body = data[:-4]
    def back(end):
        j = end - 1
        while j > 0 and body[j - 1] & 0x80:
            j -= 1
        return j
    end_step = back(len(body) - 4)
    rescues = back(end_step)
    coins = back(rescues)
    return back(coins), coins

def with_crc(body):
    return body + (zlib.crc32(body) & 0xffffffff).to_bytes(4, "little")

def score_of(data):
    start, end = claim_offsets(data)
    v, shift = 0, 0
    for b in data[start:end]:
        v |= (b & 0x7f) << shift
        shift += 7
    return v

def forged(data, score):
    start, end = claim_offsets(data)
    varint = bytearray()
    while True:
        b = score & 0x7f
        score >>= 7
        varint.append(b | (0x80 if score else 0))
        if not score:
            break
    return with_crc(data[:start] + bytes(varint) + data[end:-4])

def submit(client, data, name="submitRun"):
    param = {"Record": base64.b64encode(data).decode()} if isinstance(data, bytes) else data
    out = client.ok("ExecuteCloudScript", {"FunctionName": name, "FunctionParameter": param})
    check(out.get("FunctionName") == name, f"function name: {out}")
    return out["FunctionResult"]

def board(client):
    rows = client.ok("GetLeaderboard", {"StatisticName": "TopScore", "StartPosition": 0,
                                        "MaxResultsCount": 100})["Leaderboard"]
    return [(r["PlayFabId"], r["StatValue"]) for r in rows]

short, long_ = records
low, high = score_of(short), score_of(long_)
check(0 < low < high, f"the two runs should score differently: {low} {high}")
alice = Client().login("alice")

# A plain update of the verified statistic is refused, and says what to do instead.
status, answer = alice.call("UpdatePlayerStatistics",
                            {"Statistics": [{"StatisticName": "TopScore", "Value": 500}]})
check(status == 400 and answer.get("errorCode") == 1000 and "submitRun" in json.dumps(answer),
      f"plain TopScore update: {status} {answer}")
alice.ok("UpdatePlayerStatistics", {"Statistics": [{"StatisticName": "Coin", "Value": 7}]})
check(board(alice) == [], f"the board took a plain score: {board(alice)}")

# A forged claim (the short run claiming 500) is refused; the board is unchanged.
got = submit(alice, forged(short, 500))
check(got["Accepted"] is False and got["Reason"] == "Differs", f"forged: {got}")
check(board(alice) == [], f"the board took a forged score: {board(alice)}")

# Hostile records: each gets its reason, none reaches the board.
flipped = bytearray(short); flipped[len(flipped) // 2] ^= 0x20
future = bytearray(short); future[4] = 9
hostile = [
    ("damaged", bytes(flipped), "Damaged"),
    ("cut short", short[:len(short) // 2], "Damaged"),
    ("oversized", b"DRUN" + bytes(70000), "TooLarge"),
    ("future version", with_crc(bytes(future[:-4])), "FutureVersion"),
    ("empty", b"", "Damaged"),
    ("not base64", {"Record": "***not base64***"}, "Damaged"),
    ("no record", {}, "Damaged"),
    ("a number", {"Record": 12}, "Damaged"),
    ("unknown board", {"Record": base64.b64encode(short).decode(), "StatisticName": "Nope"},
     "UnknownStatistic"),
]
for what, data, reason in hostile:
    got = submit(alice, data)
    check(got["Accepted"] is False and got["Reason"] == reason and got.get("Message"),
          f"{what}: {got}")
status, answer = alice.call("ExecuteCloudScript", {"FunctionName": "submitRun", "FunctionParameter": "x"})
check(status == 200 and answer["data"]["FunctionResult"]["Accepted"] is False, f"text parameter: {answer}")
check(board(alice) == [], f"a hostile record reached the board: {board(alice)}")

# Real records post their score; a lower one later does not lower the best.
got = submit(alice, long_)
check(got["Accepted"] is True and got["Score"] == high and got["Best"] is True, f"real run: {got}")
got = submit(alice, short)
check(got["Accepted"] is True and got["Score"] == low and got["Best"] is False, f"lower run: {got}")
check(board(alice) == [(alice.id, high)], f"board after real runs: {board(alice)}")

# The best run's record is there for others to watch, as data only the service writes: the
# player's own UpdateUserData leaves it as it was.
bob = Client().login("bob")
alice.ok("UpdateUserData", {"Data": {"BestRun": "Zm9yZ2Vk"}, "Permission": "Public"})
data = bob.ok("GetUserReadOnlyData", {"PlayFabId": alice.id, "Keys": ["BestRun"]})["Data"]
check(base64.b64decode(data["BestRun"]["Value"]) == long_, f"best run kept: {data}")
check(data["BestRun"]["Permission"] == "Public", f"best run not public: {data}")

# 1,000 re-flies from 8 players at once, real and forged mixed: every one answered, the
# verdicts right, and the service still quick to answer afterwards.
errors = []
def worker(n):
    c = Client(timeout=60).login(f"load-{n}")
    for i in range(125):
        real = i % 2 == 0
        got = submit(c, long_ if real else forged(long_, high + 1))
        if got["Accepted"] is not real:
            errors.append(got)
threads = [threading.Thread(target=worker, args=(n,)) for n in range(8)]
for t in threads: t.start()
for t in threads: t.join(120)
check(not any(t.is_alive() for t in threads), "a worker is stuck")
check(not errors, f"wrong verdicts under load: {errors[:3]}")
check(bob.ok("GetTime", {}).get("Time"), "the service stopped answering")
print("ok")
EOF
# The game against the server: consent, a run flown by the autopilot, back to the lobby. The
# run's score reaches the board as a verified run (the plain update of it is refused).
cat > "$work/online.script" <<'SCRIPT'
1 tap buttonOk
2 tap Menu_Main/btn_ranking
3 tap Popup_Privacy/root/btn_ok
4 tap Menu_Ranking/btn_main
6.5 tap Menu_Main/btn_start
8 autopilot on
20 autopilot off
26 tap btn_main_best
30 quit
SCRIPT
"$bin" --headless --seed 5 --script "$work/online.script" --trace "$work/online.jsonl" \
    --data-dir "$work/online" --backend "$server_url" > "$work/online.log" 2>&1 ||
    fail "the online game run (see $work/online.log)"
TRACE="$work/online.jsonl" timeout 60 python3 - <<'EOF' || fail "the game's verified run"
import json, os
from server_client import Client, check
ev = [json.loads(l) for l in open(os.environ["TRACE"])]
player = next(e["id"] for e in ev if e["ev"] == "login" and e.get("ok"))
score = next(e["score"] for e in ev if e["ev"] == "game_over")
sent = [e for e in ev if e["ev"] == "backend_response" and e.get("call") == "ExecuteCloudScript"]
check(sent and sent[0].get("ok"), f"the game did not send its run: {sent}")
rows = Client().login("watcher").ok("GetLeaderboard", {"StatisticName": "TopScore",
                                                        "StartPosition": 0, "MaxResultsCount": 100})
got = [r["StatValue"] for r in rows["Leaderboard"] if r["PlayFabId"] == player]
check(got == [score], f"the game's run on the board: {got}, its score {score}")
EOF
stop_server
echo ok
