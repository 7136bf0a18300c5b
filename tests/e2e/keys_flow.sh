#!/usr/bin/env bash
# The game end to end without a pointer: once with the keyboard, once with a controller's
# buttons. First start, the welcome box, the privacy consent, the ranking, a name change, a
# run, its result, home, then (with coins given) the collection: buy a character, choose
# another. Every step is a key or a button; the focus moves, and no move in the run, are read
# back from the trace.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
record() {  # one field of the stored player record, as JSON
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.dumps(json.loads(p['REAL_SAVE'])[sys.argv[2]]))" \
    "$work/$device/data/prefs.json" "$1"
}

# The steps by what they do; each device says how.
steps() {  # steps keys|pad
  local down right ok back jump
  if [ "$1" = keys ]; then
    down="key Down" right="key Right" ok="key Enter" back="key Escape" jump="key Space"
  else
    down="pad Down" right="pad Right" ok="pad A" back="pad B" jump="pad A"
  fi
  cat <<STEPS
1 $down
1.3 $ok
2 $right
2.3 $ok
3.8 $ok
5 $ok
STEPS
  if [ "$1" = keys ]; then
    printf '6 key Backspace\n6.1 key Backspace\n6.2 key Backspace\n6.3 key Backspace\n6.4 key Backspace\n'
    printf '6.5 key Backspace\n6.6 key Backspace\n6.7 key Backspace\n6.8 key Backspace\n6.9 key Backspace\n'
    printf '7 type Comet Kim\n7.5 key Enter\n'
  else
    printf '6.5 pad B\n'  # no letters on a pad: it leaves the name as it is
  fi
  cat <<STEPS
9 $back
15 $down
15.5 $ok
17 $jump
17.4 $jump
17.8 $jump
21 $down
21.3 $right
21.6 $ok
24 quit
STEPS
}
shop() {  # shop keys|pad: the collection, buy the second character, choose the first again
  local down right left ok
  if [ "$1" = keys ]; then
    down="key Down" right="key Right" left="key Left" ok="key Enter"
  else
    down="pad Down" right="pad Right" left="pad Left" ok="pad A"
  fi
  cat <<STEPS
1 $down
1.3 $ok
3 $right
3.5 $down
4 $ok
5 $left
5.5 $down
6 $ok
7 quit
STEPS
}

check_flow() {  # check_flow TRACE: the order of what happened, and the focus in the run
  python3 - "$1" <<'PY'
import json,sys
ev=[json.loads(l) for l in open(sys.argv[1])]
def first(pred, after=-1):
    return next((i for i,e in enumerate(ev) if i>after and pred(e)), None)
steps=[("welcome", lambda e: e['ev']=='notice'),
       ("privacy", lambda e: e['ev']=='popup_open' and e['name']=='Popup_Privacy'),
       ("consent", lambda e: e['ev']=='save' and e['point']=='Privacy'),
       ("ranking", lambda e: e['ev']=='menu_open' and e['name']=='Menu_Ranking'),
       ("name", lambda e: e['ev']=='popup_open' and e['name']=='Popup_ChangeName'),
       ("name closed", lambda e: e['ev']=='popup_close' and e['name']=='Popup_ChangeName'),
       ("run", lambda e: e['ev']=='run_start'),
       ("game over", lambda e: e['ev']=='game_over'),
       ("result", lambda e: e['ev']=='popup_open' and e['name']=='Popup_GameResult'),
       ("home", lambda e: e['ev']=='scene' and e['name']=='SceneLobby')]
at=-1
for name,pred in steps:
    i=first(pred, at)
    assert i is not None, f"no {name} after event {at}"
    at=i
run=first(lambda e: e['ev']=='run_start'); over=first(lambda e: e['ev']=='game_over')
moved=[e for e in ev[run:over] if e['ev']=='focus']
assert not moved, f"the jump keys moved the focus in the run: {moved}"
assert any(e['ev']=='focus' for e in ev), "no focus event"
PY
}

for device in keys pad; do
  mkdir -p "$work/$device"
  steps $device > "$work/$device/flow.script"
  grep -Eq ' (tap|press|release|drag) ' "$work/$device/flow.script" && fail "$device: the script uses the pointer"
  "$bin" --headless --seed 3 --script "$work/$device/flow.script" --trace "$work/$device/flow.jsonl" \
    --data-dir "$work/$device/data" 2> "$work/$device/flow.log" \
    || fail "$device: flow exited $? ($(grep -m1 error "$work/$device/flow.log"))"
  check_flow "$work/$device/flow.jsonl" || fail "$device: flow"
  [ "$(record is_privacy)" = true ] || fail "$device: consent not stored"
  if [ $device = keys ]; then
    [ "$(record display_name)" = '"Comet Kim"' ] || fail "keys: name not stored: $(record display_name)"
  fi
  [ "$(record best_score)" != "" ] || fail "$device: no record"

  python3 - "$work/$device/data/prefs.json" <<'PY'
import json,sys
p=json.load(open(sys.argv[1])); r=json.loads(p['REAL_SAVE']); r['coin']=500; p['REAL_SAVE']=json.dumps(r)
json.dump(p,open(sys.argv[1],'w'))
PY
  shop $device > "$work/$device/shop.script"
  "$bin" --headless --seed 3 --script "$work/$device/shop.script" --trace "$work/$device/shop.jsonl" \
    --data-dir "$work/$device/data" 2> "$work/$device/shop.log" \
    || fail "$device: shop exited $? ($(grep -m1 error "$work/$device/shop.log"))"
  grep -q '"ev":"menu_open","name":"Menu_Character"' "$work/$device/shop.jsonl" || fail "$device: no collection"
  grep -q '"point":"Buy"' "$work/$device/shop.jsonl" || fail "$device: nothing bought"
  [ "$(record coin)" = 400 ] || fail "$device: coins after buying: $(record coin)"
  [ "$(record character_select)" = 0 ] || fail "$device: the first character was not chosen again: $(record character_select)"
done
echo "keys_flow: all checks passed"
