#!/usr/bin/env bash
# The game from a fresh data folder: splash, manager, lobby, the start button after its
# countdown, a run, the result, retry, a second run, back to the lobby; then later starts
# with the same folder keep the record, and the collection buys and chooses a character.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
record() {  # prints one field of the stored player record
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.loads(p['REAL_SAVE'])[sys.argv[2]])" \
    "$work/data/prefs.json" "$1"
}
events() {  # prints "ev:value" for the scene and save events, in order
  python3 -c "
import json,sys
for line in open(sys.argv[1]):
    e=json.loads(line)
    if e['ev']=='scene': print('scene:'+e['name'])
    elif e['ev']=='save': print('save:'+e['point'])
    elif e['ev']=='menu_open': print('menu:'+e['name'])
" "$1"
}

cat > "$work/run.script" <<'SCRIPT'
# The news box first, then the start button (it shows 5 s after the lobby comes up).
1 tap buttonOk
6.5 tap Menu_Main/btn_start
8 autopilot on
16 autopilot off
22 tap btn_retry_best
24 tap btn_jump
30 tap btn_main
34 quit
SCRIPT
"$bin" --headless --seed 7 --script "$work/run.script" --trace "$work/run.jsonl" --data-dir "$work/data" \
  || fail "first start exited $?"
got=$(events "$work/run.jsonl" | tr '\n' ' ')
want="scene:SceneSplash scene:SceneManager scene:SceneLobby save:Load menu:Menu_Main scene:SceneGame save:empty scene:SceneGame save:empty save:SaveScore scene:SceneLobby menu:Menu_Main save:ClientSave "
[ "$got" = "$want" ] || fail "first start: events were '$got', expected '$want'"
best=$(record best_score); coin=$(record coin)
[ "$best" -gt 0 ] || fail "the run stored no best score"
[ "$coin" -gt 0 ] || fail "the run stored no coins"

# A second start with the same folder: no fresh record ("Load"), the same values.
"$bin" --headless --quit-after 3 --trace "$work/again.jsonl" --data-dir "$work/data" || fail "second start exited $?"
events "$work/again.jsonl" | grep -q "save:Load" && fail "second start made a fresh record"
[ "$(record best_score)" = "$best" ] || fail "best score changed across starts"
[ "$(record coin)" = "$coin" ] || fail "coins changed across starts"

# Buy and choose in the collection: give the record coins, buy the second character.
python3 - "$work/data/prefs.json" <<'PY'
import json,sys
p=json.load(open(sys.argv[1])); r=json.loads(p['REAL_SAVE']); r['coin']=500; p['REAL_SAVE']=json.dumps(r)
json.dump(p,open(sys.argv[1],'w'))
PY
cat > "$work/buy.script" <<'SCRIPT'
1 tap Menu_Main/btn_character
2 tap character_02
3 tap Menu_Character/go_buy
4 back
5 quit
SCRIPT
"$bin" --headless --script "$work/buy.script" --trace "$work/buy.jsonl" --data-dir "$work/data" || fail "buy start exited $?"
events "$work/buy.jsonl" | grep -q "save:Buy" || fail "no Buy save"
grep -q '"ev":"menu_open","name":"Menu_Character"' "$work/buy.jsonl" || fail "collection did not open"
[ "$(events "$work/buy.jsonl" | grep menu: | tail -1)" = "menu:Menu_Main" ] || fail "back key did not return to the main menu"
[ "$(record coin)" = "400" ] || fail "coins after buying: $(record coin), expected 400"
[ "$(record character_select)" = "1" ] || fail "bought character not in use"

"$bin" --headless --quit-after 2 --data-dir "$work/data" || fail "last start exited $?"
[ "$(record character_select)" = "1" ] || fail "chosen character lost across starts"
[ "$(record best_score)" = "$best" ] || fail "best score lost across starts"
echo "lobby_flow: all checks passed"
