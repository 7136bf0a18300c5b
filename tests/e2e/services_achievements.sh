#!/usr/bin/env bash
# The game service and the adverts from a fresh data folder: a run to game over with a best
# score of 10 or more unlocks the meet-the-universe and 10-points achievements, traced and
# kept in achievements.json; the player id stays across starts; the review question's Yes
# opens the store page; --no-game-service and --no-ads turn the services off cleanly. The
# backend is left out (--backend none): these services do not depend on it.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
kinds() {  # the achievement kinds traced, one per line
  python3 -c "
import json,sys
for line in open(sys.argv[1]):
    e=json.loads(line)
    if e['ev']=='achievement': print(e['kind'])
" "$1"
}
unlocked() {  # the kinds achievements.json holds as unlocked, with a time
  python3 -c "
import json,sys
for a in json.load(open(sys.argv[1]))['achievements']:
    if a['state']=='unlocked' and isinstance(a['unlocked_at'], int) and a['unlocked_at']>0: print(a['kind'])
" "$1"
}
ads() {  # kind:result of the advert events
  python3 -c "
import json,sys
for line in open(sys.argv[1]):
    e=json.loads(line)
    if e['ev']=='ad': print(e['kind']+':'+e['result'])
" "$1"
}

# A run: the start button after its countdown, the autopilot flies, the result, the lobby;
# there the review question (best score of 20 or more) is answered Yes.
cat > "$work/run.script" <<'SCRIPT'
6.5 tap Menu_Main/btn_start
8 autopilot on
40 autopilot off
48 tap btn_main_best
50 tap buttonYes
51 quit
SCRIPT
"$bin" --headless --backend none --seed 7 --script "$work/run.script" --trace "$work/run.jsonl" --data-dir "$work/data" \
  || fail "run exited $?"
best=$(python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.loads(p['REAL_SAVE'])['best_score'])" "$work/data/prefs.json")
[ "$best" -ge 20 ] || fail "the run reached a best score of $best; this check needs 20 or more"
traced=$(kinds "$work/run.jsonl")
for k in achievement_meet_the_universe achievement_10_points_achieved; do
  echo "$traced" | grep -qx "$k" || fail "no achievement event for $k"
  unlocked "$work/data/achievements.json" | grep -qx "$k" || fail "achievements.json does not hold $k"
done
[ "$(unlocked "$work/data/achievements.json" | wc -l)" -eq $(( best / 10 > 10 ? 11 : best / 10 + 1 )) ] \
  || fail "achievements.json holds $(unlocked "$work/data/achievements.json" | wc -l) unlocked, best score $best"
grep -q '"ev":"url","address":"appstream://games.dorvik.Dorvik"' "$work/run.jsonl" \
  || fail "the review question's Yes did not open the store page"
ads "$work/run.jsonl" | grep -qx "banner:loaded" || fail "no banner"
ads "$work/run.jsonl" | grep -q "interstitial:shown" && fail "an interstitial after a record run"
id=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['player_id'])" "$work/data/game_service.json")
[ -n "$id" ] || fail "no player id kept"

# A second start keeps the player and the unlock times.
cp "$work/data/achievements.json" "$work/before.json"
"$bin" --headless --quit-after 2 --data-dir "$work/data" || fail "second start exited $?"
[ "$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['player_id'])" "$work/data/game_service.json")" = "$id" ] \
  || fail "the player id changed across starts"
cmp -s "$work/before.json" "$work/data/achievements.json" || fail "achievements.json changed without an unlock"

# Without the game service the unlocks are still asked for (traced) but nothing is kept;
# without adverts the banner's load fails and leaves no strip.
cat > "$work/off.script" <<'SCRIPT'
6.5 tap Menu_Main/btn_start
7 tap btn_jump
12 quit
SCRIPT
"$bin" --headless --backend none --seed 7 --no-game-service --no-ads --script "$work/off.script" --trace "$work/off.jsonl" \
  --data-dir "$work/off" || fail "run without services exited $?"
kinds "$work/off.jsonl" | grep -qx achievement_meet_the_universe || fail "no achievement request traced"
[ -e "$work/off/achievements.json" ] && fail "achievements kept without a game service"
ads "$work/off.jsonl" | grep -qx "banner:failed" || fail "--no-ads: the banner did not fail"
ads "$work/off.jsonl" | grep -q ":loaded" && fail "--no-ads: something loaded"
echo "services_achievements: all checks passed"
