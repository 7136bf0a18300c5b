#!/usr/bin/env bash
# The embedded backend from a fresh data folder with default flags: the lobby signs in (a new
# account), the welcome news shows once, a run's score reaches "TopScore" (privacy accepted),
# the save after the run puts the record into the cloud copy in backend.sqlite, and the main
# menu asks for the player's rank; a second installation on the same account and store takes
# the newer cloud copy over; a store locked by another program is left alone; a damaged store is
# kept aside (and the player told), up to three copies; a store that cannot be made (a file-size
# limit) leaves nothing behind. Offline and --backend none play on without a backend; flags the
# game cannot use are refused.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
count() { grep -c "$1" "$2"; }
sql() { python3 -c "import sqlite3,sys; print('\n'.join('|'.join(map(str,r)) for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])))" "$work/data/backend.sqlite" "$1"; }

# A record that has accepted the privacy terms (the popup that asks is not built yet).
mkdir -p "$work/data"
python3 - "$work/data/prefs.json" <<'PY'
import json,sys
json.dump({"REAL_SAVE": json.dumps({"save_version": 1, "is_privacy": True})}, open(sys.argv[1], "w"))
PY

cat > "$work/run.script" <<'SCRIPT'
# The news box first, then the start button (it shows 5 s after the lobby comes up).
2 tap buttonOk
6.5 tap Menu_Main/btn_start
8 autopilot on
16 autopilot off
22 tap btn_main_best
30 quit
SCRIPT
"$bin" --headless --seed 3 --script "$work/run.script" --trace "$work/run.jsonl" --data-dir "$work/data" \
  || fail "first start exited $?"
t="$work/run.jsonl"
grep -q '"ev":"login","ok":true,"id":"[0-9A-F]\{16\}"' "$t" || fail "no successful login with a player id"
[ "$(count '"ev":"notice","type":"Confirm","text":"Welcome' "$t")" = 1 ] || fail "the welcome news did not show exactly once"
grep -q '"ev":"backend_response","call":"UpdatePlayerStatistics","ok":true' "$t" || fail "the score was not uploaded"
score=$(sed -n 's/.*"ev":"game_over","score":\([0-9]*\).*/\1/p' "$t")
[ -n "$score" ] && [ "$score" -gt 0 ] || fail "the run scored nothing"
id=$(sed -n 's/.*"ev":"login","ok":true,"id":"\([0-9A-F]*\)".*/\1/p' "$t")
[ "$(sql "select value from statistics where player_id='$id' and name='TopScore'")" = "$score" ] \
  || fail "TopScore does not hold the run's score $score"
cloud=$(sql "select value from user_data where player_id='$id' and key='REAL_SAVE'")
[ -n "$cloud" ] || fail "no cloud copy of the record"
echo "$cloud" | grep -q "\"best_score\":$score" || fail "the cloud copy is not the record after the run"
# Back in the lobby the main menu asks for the pages its rank comes from.
after=$(sed -n '/"point":"SaveScore"/,$p' "$t")
echo "$after" | grep -q '"call":"GetLeaderboardAroundPlayer","ok":true' || fail "the main menu did not fetch its rank after the run"

# Same folder again: the same account, and the news is not shown a second time.
"$bin" --headless --seed 3 --quit-after 3 --trace "$work/again.jsonl" --data-dir "$work/data" || fail "second start exited $?"
grep -q "\"ev\":\"login\",\"ok\":true,\"id\":\"$id\"" "$work/again.jsonl" || fail "the second start made another account"
grep -q '"ev":"notice"' "$work/again.jsonl" && fail "the news showed again"

# Another installation on the same account and store: its fresh record (version 1) gives way
# to the newer cloud copy, which is stored locally and the lobby loads again.
mkdir -p "$work/second"
cp "$work/data/backend.sqlite" "$work/second/"
python3 - "$work/data/prefs.json" "$work/second/prefs.json" <<'PY'
import json,sys
json.dump({"CustomID": json.load(open(sys.argv[1]))["UniqueID"]}, open(sys.argv[2], "w"))
PY
"$bin" --headless --seed 3 --quit-after 3 --trace "$work/second.jsonl" --data-dir "$work/second" || fail "second installation exited $?"
grep -q "\"ev\":\"login\",\"ok\":true,\"id\":\"$id\"" "$work/second.jsonl" || fail "the second installation is another account"
grep -q '"point":"LoadGame"' "$work/second.jsonl" || fail "the newer cloud copy was not taken over"
[ "$(grep -c '"ev":"scene","name":"SceneLobby"' "$work/second.jsonl")" = 2 ] || fail "the lobby did not load again after the take-over"
taken=$(python3 -c "import json,sys; print(json.loads(json.load(open(sys.argv[1]))['REAL_SAVE'])['best_score'])" "$work/second/prefs.json")
[ "$taken" = "$score" ] || fail "the second installation's record has best score $taken, not $score"

# A store another program holds locked is no damaged store: it is left alone and the game plays
# without the backend; the next start signs in to the same account.
python3 - "$work/data/backend.sqlite" "$work/lock.ready" <<'PY' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("PRAGMA locking_mode=EXCLUSIVE")
c.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
time.sleep(60)
PY
locker=$!
for _ in $(seq 100); do [ -e "$work/lock.ready" ] && break; sleep 0.1; done
"$bin" --headless --seed 3 --quit-after 9 --trace "$work/locked.jsonl" --data-dir "$work/data" 2>/dev/null; rc=$?
kill "$locker"; wait "$locker" 2>/dev/null
[ $rc -eq 0 ] || fail "start on a locked store exited $rc"
ls "$work/data"/backend.sqlite.corrupt-* >/dev/null 2>&1 && fail "the locked store was taken for a damaged one"
grep -q '"ev":"login","ok":false' "$work/locked.jsonl" || fail "a login went through on a locked store"
"$bin" --headless --seed 3 --quit-after 3 --trace "$work/unlocked.jsonl" --data-dir "$work/data" || fail "start after the lock exited $?"
grep -q "\"ev\":\"login\",\"ok\":true,\"id\":\"$id\"" "$work/unlocked.jsonl" || fail "the lock cost the player their account"

# A damaged store is kept aside, a new one made, and the local record is untouched.
before=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['REAL_SAVE'])" "$work/data/prefs.json")
printf 'this is not a database' > "$work/data/backend.sqlite"
"$bin" --headless --seed 3 --quit-after 2 --trace "$work/damaged.jsonl" --data-dir "$work/data" || fail "start on a damaged store exited $?"
ls "$work/data"/backend.sqlite.corrupt-* >/dev/null 2>&1 || fail "the damaged store was not kept aside"
grep -q '"ev":"login","ok":true' "$work/damaged.jsonl" || fail "no login on the new store"
now=$(python3 -c "import json,sys; r=json.loads(json.load(open(sys.argv[1]))['REAL_SAVE']); print(r['best_score'])" "$work/data/prefs.json")
[ "$now" = "$score" ] || fail "the local record changed with the damaged store"
[ "$(count '"ev":"notice".*online data on this device' "$work/damaged.jsonl")" = 1 ] \
  || fail "the player was not told once that the store was set aside"

# Kept copies are bounded: with three kept already, a damaged store stays where it is.
printf 'kept' > "$work/data/backend.sqlite.corrupt-2"
printf 'kept' > "$work/data/backend.sqlite.corrupt-3"
printf 'damaged again' > "$work/data/backend.sqlite"
"$bin" --headless --seed 3 --quit-after 2 --trace "$work/bound.jsonl" --data-dir "$work/data" 2>/dev/null || fail "start at the bound exited $?"
[ -e "$work/data/backend.sqlite.corrupt-4" ] && fail "a fourth damaged store was kept"
[ "$(cat "$work/data/backend.sqlite")" = "damaged again" ] || fail "the damaged store at the bound was not left alone"
grep -q '"ev":"login","ok":false' "$work/bound.jsonl" || fail "a login went through at the bound"

# Under a file-size limit (a nearly full disk) the store cannot be made: what the attempt made is
# removed again, start after start, and the record is still saved. The limit must not kill the game.
mkdir -p "$work/full"
for n in 1 2; do
  (ulimit -f 3; exec "$bin" --headless --seed 3 --quit-after 3 --data-dir "$work/full" 2>"$work/full.err") \
    || fail "start $n under a file-size limit exited $? (153: killed by SIGXFSZ)"
done
ls "$work/full" | grep -q '^backend\.sqlite' && fail "the store that could not be made was kept: $(ls "$work/full")"
grep -q '"REAL_SAVE"' "$work/full/prefs.json" || fail "the record was not saved beside the failed store"

# A name that is no UTF-8 (Latin-1 0xE9) is refused, not a crash.
"$bin" --headless --seed 3 --quit-after 3 --player-name "$(printf 'Ren\351e')" --trace "$work/latin1.jsonl" \
  --data-dir "$work/latin1" 2>/dev/null || fail "a Latin-1 player name exited $?"
grep -q '"ev":"login","ok":true' "$work/latin1.jsonl" || fail "no login with a Latin-1 player name"

# Offline and without a backend: no login, no backend on screen, the game plays.
for flags in "--offline" "--backend none"; do
  rm -rf "$work/off"
  # shellcheck disable=SC2086
  "$bin" --headless --seed 3 --quit-after 3 $flags --trace "$work/off.jsonl" --data-dir "$work/off" || fail "$flags exited $?"
  grep -q '"ev":"login","ok":false' "$work/off.jsonl" || fail "$flags: the login did not fail"
  grep -q '"ev":"notice"' "$work/off.jsonl" && fail "$flags: something was shown about the backend"
  [ -e "$work/off/backend.sqlite" ] && fail "$flags: a store was made"
done
for bad in "--backend ftp://x" "--backend http://127.0.0.1:99999" "--backend http://[::1:1" "--backend " "--seed "; do
  flag=${bad%% *} value=${bad#* }
  out=$("$bin" --headless "$flag" "$value" --quit-after 1 --data-dir "$work/bad" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "$flag '$value' exited $rc"
  echo "$out" | grep -q -- "$flag" || fail "$flag '$value' is not named: $out"
done
echo "backend_embedded: all checks passed (player $id, TopScore $score)"
