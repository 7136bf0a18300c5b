#!/usr/bin/env bash
# A scripted headless run straight into the game scene: the autopilot flies, then lets go;
# the run must end in a game over whose score and coins are what the record stores, the
# same seed and script must give the same trace twice, and a second run on the same data
# folder must add to the stored record, not replace it.
# Usage: run_autopilot.sh DORVIK_BINARY SCRATCH_DIR
set -u
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/script.txt" <<'SCRIPT'
# fly for a while, then let the flyer fall
0.2 autopilot on
20 autopilot off
28 quit
SCRIPT

run() {  # run NAME DATA_DIR
    SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$bin" --headless --seed 11 --start-scene SceneGame \
        --script "$work/script.txt" --trace "$work/$1.jsonl" --data-dir "$2" > "$work/$1.log" 2>&1 ||
        fail "$1: the game exited with an error (see $work/$1.log)"
}
# The value of a number field in the game_over event.
over_field() { sed -n "s/.*\"ev\":\"game_over\".*\"$2\":\([0-9]*\).*/\1/p" "$work/$1.jsonl"; }
# A number field of the stored record (a JSON text inside prefs.json, so its quotes are escaped).
stored_field() { grep -o "[{,]\\\\\"$2\\\\\":[0-9]*" "$1/prefs.json" | head -n 1 | sed 's/.*://'; }

run a "$work/data_a"
run b "$work/data_b"

[ "$(grep -c '"ev":"run_start"' "$work/a.jsonl")" = 1 ] || fail "the autopilot did not start the run"
[ "$(grep -c '"ev":"game_over"' "$work/a.jsonl")" = 1 ] || fail "no single game over in the trace"
walls=$(grep -c '"ev":"wall"' "$work/a.jsonl")
[ "$walls" -ge 10 ] || fail "only $walls walls before the autopilot let go"
score=$(over_field a score)
coin=$(over_field a coin)
[ -n "$score" ] && [ -n "$coin" ] || fail "game_over without score or coin"
[ "$score" -gt 0 ] || fail "the autopilot collected no coin"

grep -q '"REAL_SAVE"' "$work/data_a/prefs.json" || fail "no record stored under REAL_SAVE"
[ "$(stored_field "$work/data_a" best_score)" = "$score" ] || fail "stored best_score is not the run's score $score"
[ "$(stored_field "$work/data_a" coin)" = "$coin" ] || fail "stored coin is not the run's coins $coin"

cmp -s "$work/a.jsonl" "$work/b.jsonl" || fail "same seed and script gave different traces"

# Again on run a's data: the stored record is loaded first, so the coins add up.
run c "$work/data_a"
coin_c=$(over_field c coin)
[ "$(stored_field "$work/data_a" coin)" = "$((coin + coin_c))" ] ||
    fail "a direct start replaced the stored record (coin $(stored_field "$work/data_a" coin), expected $((coin + coin_c)))"

echo "ok: $walls walls, score $score, coins $coin; traces identical; record kept across runs"
