#!/usr/bin/env bash
# The collection's free-coins button plays the house rewarded video: the script waits out
# its countdown and collects, the COIN_V1 coins are paid, and the button is gone for the
# cool-down. The button is only offered while the cross-promotion list is on (signed in to
# the backend, apps to promote): a build without one skips this check (exit 77).
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
record() {
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.loads(p['REAL_SAVE'])[sys.argv[2]])" \
    "$work/data/prefs.json" "$1"
}

cat > "$work/video.script" <<'SCRIPT'
# The news box first.
1 tap buttonOk
1.5 tap Menu_Main/btn_character
3 tap Menu_Character/btn_cpi
# fifteen seconds of video, then the reward
19 tap HouseVideo/panel/btn_video_finish
20 tap buttonOk
21 tap Menu_Character/btn_cpi
22 quit
SCRIPT
"$bin" --headless --seed 5 --script "$work/video.script" --trace "$work/video.jsonl" --data-dir "$work/data" \
  2> "$work/video.log"
rc=$?
if grep -q "script line 4: no active object named 'Menu_Character/btn_cpi'" "$work/video.log"; then
  echo "services_video: skipped: no cross-promotion list in this build, so no free-coins button"
  exit 77
fi
[ "$rc" = 3 ] || fail "expected only the last tap to miss (exit 3), got exit $rc: $(grep error "$work/video.log")"
[ "$(grep -c 'no active object' "$work/video.log")" = 1 ] || fail "taps missed: $(grep error "$work/video.log")"
grep -q "script line 8: no active object named 'Menu_Character/btn_cpi'" "$work/video.log" \
  || fail "the free-coins button was still offered during the cool-down"
grep -q '"ev":"ad","kind":"video","result":"completed"' "$work/video.jsonl" || fail "no completed video"
coins=$(python3 -c "
import csv,sys
for row in csv.DictReader(open(sys.argv[1], encoding='utf-8-sig')):
    if row.get('ID')=='COIN_V1': print(row['ItemCount']); break
" "$(dirname "$bin")/assets/CSV/Table/Dorvik Table - ShopCash.csv")
[ -n "$coins" ] || fail "no COIN_V1 row in the shop table"
[ "$(record coin)" = "$coins" ] || fail "coins after the video: $(record coin), expected $coins"
python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if 110 < v <= 120 else 1)" "$(record video_time)" \
  || fail "cool-down not started: video_time $(record video_time)"
echo "services_video: all checks passed"
