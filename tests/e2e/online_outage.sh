#!/usr/bin/env bash
# Nothing the player earns is lost to an outage, against a dorvik-server this test starts:
# 1. signed in with the server up, the clean quit waits for its save: the cloud copy is the
#    record the player left with;
# 2. with the backend unreachable (a closed loopback port) a run sets a record: it is kept
#    in the data folder;
# 3. started again with the server up, the board gets the record, the cloud copy catches up
#    with the local record, and nothing is left waiting.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/server.sqlite"
data="$work/data"

local_field() {  # a field of the stored player record, as JSON
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.dumps(json.loads(p['REAL_SAVE'])[sys.argv[2]]))" \
    "$data/prefs.json" "$1"
}
pref() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$data/prefs.json" "$1"; }
run() {  # run NAME BACKEND: plays $work/NAME.script
  "$bin" --headless --seed 3 --player-name Nova --backend "$2" --script "$work/$1.script" \
    --trace "$work/$1.jsonl" --data-dir "$data" 2> "$work/$1.log"
  local rc=$?
  # The record's buttons or the plain ones: the script taps both, one may miss.
  if [ "$rc" = 3 ] && ! grep "no active object" "$work/$1.log" | grep -vq "'btn_main\(_best\)\?'"; then
    rc=0
  fi
  [ "$rc" = 0 ] || fail "$1: exit $rc ($(grep -m1 error "$work/$1.log"))"
}
# The cloud copy of the player's record, read through the server as the player.
cloud_matches_local() {
  timeout 30 python3 - "$data/prefs.json" <<'EOF'
import json, sys
from server_client import Client, check
prefs = json.load(open(sys.argv[1]))
c = Client()
c.login(prefs["UniqueID"], create=False)
cloud = c.ok("GetUserData", {"Keys": ["REAL_SAVE"]})["Data"].get("REAL_SAVE", {}).get("Value", "")
local = prefs["REAL_SAVE"]
check(cloud == local, "cloud copy version %s, local %s" % (
    json.loads(cloud)["save_version"] if cloud else None, json.loads(local)["save_version"]))
EOF
}

start_server online "$db"

# 1. Signed in, the privacy consent, a clean quit.
cat > "$work/first.script" <<'SCRIPT'
1 tap buttonOk
1.5 tap Menu_Main/btn_ranking
2.5 tap Popup_Privacy/root/btn_ok
3.5 tap Menu_Ranking/btn_main
4 quit
SCRIPT
run first "$server_url"
grep -q '"ev":"login","ok":true' "$work/first.jsonl" || fail "first: no login"
cloud_matches_local || fail "first: the quit's save did not reach the cloud"

# 2. The backend out of reach: a record is set and kept.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
cat > "$work/outage.script" <<'SCRIPT'
6.5 tap Menu_Main/btn_start
8 autopilot on
16 autopilot off
22 tap btn_main_best
22.5 tap btn_main
24 quit
SCRIPT
run outage "http://127.0.0.1:$closed"
grep -q '"ev":"login","ok":false' "$work/outage.jsonl" || fail "outage: the login did not fail"
best=$(local_field best_score)
[ "$best" -gt 0 ] || fail "outage: no record set (best $best)"
# The best score waits as the run itself, to be flown again by the service.
python3 - "$data/runs/pending" <<'PY' || fail "outage: the record's run is not kept for later"
import json, os, sys
files = sorted(f for f in os.listdir(sys.argv[1]) if f.endswith(".json"))
assert len(files) == 1, files
assert json.load(open(os.path.join(sys.argv[1], files[0])))["Record"], files
PY

# 3. The server up again: the board and the cloud catch up.
cat > "$work/back.script" <<'SCRIPT'
3 quit
SCRIPT
run back "$server_url"
player=$(pref PlayFabId)
admin --db "$db" leaderboard TopScore --top 10 > "$work/board.txt" || fail "leaderboard verb"
awk -F'\t' -v p="$player" -v b="$best" '$2 == p && $3 == b { found = 1 } END { exit !found }' "$work/board.txt" \
  || fail "back: the board lacks the record $best of $player: $(cat "$work/board.txt")"
cloud_matches_local || fail "back: the cloud copy is behind the local record"
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert not d['scores'], d" \
  "$data/pending_upload.json" || fail "back: uploads still waiting"
[ -z "$(ls "$data/runs/pending")" ] || fail "back: runs still waiting: $(ls "$data/runs/pending")"
grep -q '"ev":"run_resent"' "$work/back.jsonl" || fail "back: the kept run was not sent again"
stop_server
echo "online_outage: all checks passed"
