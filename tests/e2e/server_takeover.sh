#!/usr/bin/env bash
# Two headless games with two data folders against one dorvik-server: the first plays a run and
# its record reaches the cloud; the second, given the first one's identity, takes the newer
# cloud record over (save point "LoadGame", the lobby loaded again, the same best score and coins).
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

# record FOLDER FIELD: one field of the stored player record.
record() {
  python3 -c "import json,sys; p=json.load(open(sys.argv[1])); print(json.loads(p['REAL_SAVE'])[sys.argv[2]])" \
    "$1/prefs.json" "$2"
}

start_server takeover "sqlite:$work/takeover.sqlite"

printf '1 tap buttonOk\n6 tap Menu_Main/btn_start\n8 autopilot on\n20 autopilot off\n30 tap btn_main_best\n' > "$work/run.script"
timeout 120 "$bin" --headless --seed 3 --script "$work/run.script" --quit-after 36 \
  --trace "$work/a.jsonl" --data-dir "$work/a" --backend "$server_url" > "$work/a.log" 2>&1 \
  || fail "first game exited $? (see $work/a.log)"
grep -q '"ev":"login","ok":true' "$work/a.jsonl" || fail "the first game did not log in"
grep -q '"ev":"game_over"' "$work/a.jsonl" || fail "the first game played no run"
grep -q '"call":"UpdateUserData","ok":true' "$work/a.jsonl" || fail "the first game's record did not reach the server"
best=$(record "$work/a" best_score)
coin=$(record "$work/a" coin)
[ "$best" -gt 0 ] || fail "the run scored nothing"

# The second installation knows only the first one's identity.
mkdir -p "$work/b"
python3 - "$work/a/prefs.json" "$work/b/prefs.json" <<'EOF' || fail "no identity to hand over"
import json, sys
prefs = json.load(open(sys.argv[1]))
identity = {k: prefs[k] for k in ("UniqueID", "CustomID") if k in prefs}
assert identity, "the first game kept no identity"
json.dump(identity, open(sys.argv[2], "w"))
EOF
timeout 120 "$bin" --headless --seed 5 --quit-after 10 --trace "$work/b.jsonl" --data-dir "$work/b" \
  --backend "$server_url" > "$work/b.log" 2>&1 || fail "second game exited $? (see $work/b.log)"
id_a=$(sed -n 's/.*"ev":"login","ok":true,"id":"\([0-9A-F]*\)".*/\1/p' "$work/a.jsonl" | head -1)
id_b=$(sed -n 's/.*"ev":"login","ok":true,"id":"\([0-9A-F]*\)".*/\1/p' "$work/b.jsonl" | head -1)
[ -n "$id_a" ] && [ "$id_a" = "$id_b" ] || fail "the second game logged in as '$id_b', not '$id_a'"
grep -q '"ev":"save","point":"LoadGame"' "$work/b.jsonl" || fail "no LoadGame save point in the second game"
sed -n '/"point":"LoadGame"/,$p' "$work/b.jsonl" | grep -q '"ev":"scene","name":"SceneLobby"' \
  || fail "the lobby was not loaded again after the takeover"
[ "$(record "$work/b" best_score)" = "$best" ] || fail "best score $(record "$work/b" best_score), wanted $best"
[ "$(record "$work/b" coin)" = "$coin" ] || fail "coins $(record "$work/b" coin), wanted $coin"
stop_server
echo "server_takeover: all checks passed (best $best, coins $coin)"
