#!/usr/bin/env bash
# The online lobby against the embedded backend, from a fresh data folder:
# 1. a run before the privacy consent uploads no score;
# 2. the ranking asks for the consent first; accepted, a run's score is uploaded, the ranking
#    shows the player's own row at "1.", and a new name shows in the list;
# 3. a title-data coupon typed in lower case pays once and is refused the second time;
# 4. Korean chosen in the settings rewrites every label of the lobby at once.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
record() {  # one field of the stored player record, as JSON
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.dumps(json.loads(p['REAL_SAVE'])[sys.argv[2]]))" \
    "$work/data/prefs.json" "$1"
}
run() {  # run NAME: plays $work/NAME.script, traces to $work/NAME.jsonl
  "$bin" --headless --seed 3 --player-name Nova --script "$work/$1.script" --trace "$work/$1.jsonl" \
    --data-dir "$work/data" 2> "$work/$1.log"
  local rc=$?
  # A run's result offers either the record's buttons or the plain ones: the script taps both,
  # and only the one that was not shown may miss.
  if [ "$rc" = 3 ] && ! grep "no active object" "$work/$1.log" | grep -vq "'btn_main\(_best\)\?'"; then
    rc=0
  fi
  [ "$rc" = 0 ] || fail "$1: exit $rc ($(grep -m1 error "$work/$1.log"))"
}
count() { grep -c "$2" "$work/$1.jsonl"; }
last() {  # last EV: the last event of that kind, as JSON
  python3 -c "
import json,sys
out=None
for line in open(sys.argv[1]):
    e=json.loads(line)
    if e['ev']==sys.argv[2]: out=e
print(json.dumps(out))" "$work/$1.jsonl" "$2"
}

# 1. A run before the consent: no statistic reaches the backend.
cat > "$work/before.script" <<'SCRIPT'
1 tap buttonOk
6.5 tap Menu_Main/btn_start
8 autopilot on
16 autopilot off
22 tap btn_main_best
22.5 tap btn_main
24 quit
SCRIPT
run before
grep -q '"ev":"game_over"' "$work/before.jsonl" || fail "no run before the consent"
[ "$(count before UpdatePlayerStatistics)" = 0 ] || fail "a score was uploaded before the consent"

# 2. The ranking: consent, a run, the own row at 1., a new name in the list.
cat > "$work/rank.script" <<'SCRIPT'
1 tap Menu_Main/btn_ranking
2 tap Popup_Privacy/root/btn_ok
3 tap Menu_Ranking/btn_main
6.5 tap Menu_Main/btn_start
8 autopilot on
20 autopilot off
26 tap btn_main_best
26.5 tap btn_main
28 tap Menu_Main/btn_ranking
30 tap Menu_Ranking/btn_change_name
31 tap Popup_ChangeName/root/input_name
31.1 key Backspace
31.2 key Backspace
31.3 key Backspace
31.4 key Backspace
31.5 key Backspace
31.6 key Backspace
32 type Comet Kim
33 tap Popup_ChangeName/root/btn_change
36 quit
SCRIPT
run rank
python3 - "$work/rank.jsonl" <<'PY' || fail "ranking flow"
import json,sys
ev=[json.loads(l) for l in open(sys.argv[1])]
def idx(pred):
    return next((i for i,e in enumerate(ev) if pred(e)), None)
privacy=idx(lambda e: e['ev']=='popup_open' and e['name']=='Popup_Privacy')
saved=idx(lambda e: e['ev']=='save' and e['point']=='Privacy')
ranking=idx(lambda e: e['ev']=='menu_open' and e['name']=='Menu_Ranking')
upload=idx(lambda e: e['ev']=='backend_request' and e['call']=='UpdatePlayerStatistics')
assert None not in (privacy,saved,ranking,upload), (privacy,saved,ranking,upload)
assert privacy < saved < ranking < upload, "consent, then the ranking, then the upload"
own=[e for e in ev if e['ev']=='my_rank']
listed=[e for e in ev if e['ev']=='ranking_list']
# The board keeps the best upload; the run before the consent uploaded nothing.
score=max(e['score'] for e in ev if e['ev']=='game_over')
after_run=[e for e in own if e['t']>ev[upload]['t']]
assert any(e['rank']=='1.' and e['score']==f'{score:,}' for e in after_run), own[-3:]
assert listed and listed[-1]['rank']=='1.' and listed[-1]['name']=='Comet Kim', listed[-1:]
assert own[-1]['name']=='Comet Kim', own[-1]
PY
[ "$(record display_name)" = '"Comet Kim"' ] || fail "name not stored: $(record display_name)"

# 3. A title-data coupon, typed in lower case, pays once; the second time it is refused.
coins=$(record coin)
cat > "$work/coupon.script" <<'SCRIPT'
1 tap Menu_Main/btn_cpi
2 tap Popup_CPI/root/btn_coupon
3 tap Popup_Coupon/root/input_name
3.5 type space100
4 tap Popup_Coupon/root/btn_ok
5 tap buttonOk
6 tap Popup_CPI/root/btn_coupon
7 tap Popup_Coupon/root/input_name
7.5 type space100
8 tap Popup_Coupon/root/btn_ok
10 quit
SCRIPT
run coupon
[ "$(record coin)" = "$((coins + 100))" ] || fail "coins after the coupon: $(record coin), expected $((coins + 100))"
[ "$(record use_coupon)" = '["SPACE100"]' ] || fail "use_coupon: $(record use_coupon)"
[ "$(count coupon '"ev":"reward"')" = 1 ] || fail "the coupon paid more than once"
grep -q '"call":"RedeemCoupon","ok":false' "$work/coupon.jsonl" || fail "the second try did not go to the backend"
grep -q '"text":"That coupon code doesn' "$work/coupon.jsonl" || fail "no refusal message"

# 4. Korean from the settings: every label of the lobby changes at once.
cat > "$work/lang.script" <<'SCRIPT'
1 tap Menu_Main/btn_option
2 tap Popup_Option/root/btn_language
3 tap Popup_Language/root/btn_Korean
4 tap Popup_Option/root/btn_close
5 tap Menu_Main/btn_character
6 quit
SCRIPT
run lang
python3 - "$work/lang.jsonl" <<'PY' || fail "language switch"
import json,re,sys
ev=[json.loads(l) for l in open(sys.argv[1])]
shots=[e['labels'] for e in ev if e['ev']=='lobby_labels']
hangul=re.compile('[\uac00-\ud7a3]')
# The first Korean picture is the change itself; the one before it is what the player saw.
change=next(i for i,l in enumerate(shots) if any(hangul.search(t) for t in l.values()))
before, after = shots[change-1], shots[change]
shared=[p for p in after if p in before]
assert len(shared) >= 10, shared
for path in shared:
    assert after[path] != before[path] and hangul.search(after[path]), (path, before[path], after[path])
assert any(p.startswith('POPUP/Popup_Option') for p in shared), shared
# The collection, opened afterwards, speaks Korean too.
for path, text in shots[-1].items():
    assert hangul.search(text) or not re.search('[A-Za-z]', text), (path, text)
PY
python3 -c "import json,sys; assert json.load(open(sys.argv[1]))['Locale']=='Korean'" "$work/data/prefs.json" \
  || fail "language not stored"
echo "lobby_online: all checks passed"
