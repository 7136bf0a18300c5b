#!/usr/bin/env bash
# Watching a run from the ranking, against the embedded backend: a run makes a best, which the
# service flies again and keeps as the player's read-only "BestRun". With the data folder's
# copy gone, a tap on the player's row in the list (through the hit test, as a finger) fetches
# that record and plays it in the game scene, labelled "replay", to the score it claims; then
# the ranking shows again. Watched again, pause holds it and back leaves it for the ranking. A
# damaged BestRun gets a short notice, and nothing else happens.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
run() {  # run NAME: plays $work/NAME.script, traces to $work/NAME.jsonl
  "$bin" --headless --seed 3 --script "$work/$1.script" --trace "$work/$1.jsonl" \
    --data-dir "$work/data" > "$work/$1.log" 2>&1
  local rc=$?
  # The result offers the record's buttons or the plain ones; only the one not shown may miss.
  if [ "$rc" = 3 ] && ! grep "no active object" "$work/$1.log" | grep -vq "'btn_main\(_best\)\?'"; then
    rc=0
  fi
  [ "$rc" = 0 ] || fail "$1: exit $rc ($(grep -m1 -i error "$work/$1.log"))"
}
has() { grep -q "$2" "$work/$1.jsonl" || fail "$1: no $2"; }

mkdir -p "$work/data"
python3 - "$work/data/prefs.json" <<'PY'
import json,sys
json.dump({"REAL_SAVE": json.dumps({"save_version": 1, "is_privacy": True})}, open(sys.argv[1], "w"))
PY

# 1. A best run, sent to the service as its record.
cat > "$work/best.script" <<'SCRIPT'
2 tap buttonOk
6.5 tap Menu_Main/btn_start
8 autopilot on
16 autopilot off
22 tap btn_main_best
22.5 tap btn_main
26 quit
SCRIPT
run best
has best '"ev":"backend_response","call":"ExecuteCloudScript","ok":true'
[ -s "$work/data/runs/best.run" ] || fail "no best run kept"
score=$(sed -n 's/.*"ev":"game_over","score":\([0-9]*\).*/\1/p' "$work/best.jsonl" | tail -1)
rm "$work/data/runs/best.run"

# 2. The row in the list plays the service's copy to its end; the ranking comes back.
cat > "$work/watch.script" <<'SCRIPT'
2 tap Menu_Main/btn_ranking
5 tap Menu_Ranking/scroll_view/rows/rank_row
40 quit
SCRIPT
run watch
has watch '"call":"GetUserReadOnlyData","ok":true'
has watch '"ev":"watch_start","score":'"$score"
has watch '"ev":"replay_end","score":'"$score"'.*"as_claimed":true'
python3 - "$work/watch.jsonl" <<'PY' || fail "watch flow"
import json,sys
ev=[json.loads(l) for l in open(sys.argv[1])]
def at(pred, after=-1):
    return next((i for i,e in enumerate(ev) if i>after and pred(e)), None)
start=at(lambda e: e['ev']=='watch_start')
game=at(lambda e: e['ev']=='scene' and e.get('name')=='SceneGame', start)
end=at(lambda e: e['ev']=='replay_end', game)
lobby=at(lambda e: e['ev']=='scene' and e.get('name')=='SceneLobby', end)
back=at(lambda e: e['ev']=='menu_open' and e.get('name')=='Menu_Ranking', lobby)
assert None not in (start,game,end,lobby,back), (start,game,end,lobby,back)
assert not any(e['ev']=='popup_open' and e.get('name')=='Popup_GameResult' for e in ev[game:lobby]), "a result for a watched run"
assert not any(e['ev']=='backend_request' and e.get('call')=='ExecuteCloudScript' for e in ev[game:]), "a watched run was sent"
PY

# 3. The player's own row, then pause, continue and back.
cat > "$work/pause.script" <<'SCRIPT'
2 tap Menu_Main/btn_ranking
5 tap Menu_Ranking/my_rank
9 tap HUD/btn_pause
10 tap btn_continue
11 tap HUD/btn_watch_back
15 quit
SCRIPT
run pause
has pause '"ev":"popup_open","name":"Popup_Pause"'
python3 - "$work/pause.jsonl" <<'PY' || fail "pause and back"
import json,sys
ev=[json.loads(l) for l in open(sys.argv[1])]
names=[(e['ev'], e.get('name')) for e in ev if e['ev'] in ('scene','menu_open','replay_end')]
i=names.index(('scene','SceneGame'))
assert ('replay_end', None) not in names[i:], "the watched run ended before back"
assert ('scene','SceneLobby') in names[i:] and names[-1]==('menu_open','Menu_Ranking'), names[i:]
PY

# 4. A damaged record on the service: the notice, and the ranking stays.
python3 - "$work/data/backend.sqlite" <<'PY'
import sqlite3,sys
db=sqlite3.connect(sys.argv[1])
n=0
for table, in db.execute("select name from sqlite_master where type='table'"):
    cols=[c[1] for c in db.execute(f"pragma table_info({table})")]
    if 'key' in cols and 'value' in cols:
        n+=db.execute(f"update {table} set value='RFJVTgE=' where key='BestRun'").rowcount
db.commit()
assert n==1, f"{n} BestRun rows"
PY
cat > "$work/damaged.script" <<'SCRIPT'
2 tap Menu_Main/btn_ranking
5 tap Menu_Ranking/scroll_view/rows/rank_row
7 tap buttonOk
9 quit
SCRIPT
run damaged
has damaged '"ev":"watch_refused"'
has damaged '"ev":"notice","type":"Confirm","text":"There is no run to watch'
grep -q '"ev":"scene","name":"SceneGame"' "$work/damaged.jsonl" && fail "a damaged record was played"
echo "ok"
