#!/usr/bin/env bash
# The best run's ghost: after a run that made a best, the next run (another course) shows the
# best run faded beside the flyer. The same next run without a best run, or with the ghost
# switched off, draws no ghost; the run's trace is byte for byte the same in all three.
# Usage: ghost_run.sh DORVIK_BINARY SCRATCH_DIR
set -u
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/best.txt" <<'SCRIPT'
0.2 autopilot on
14 autopilot off
22 quit
SCRIPT
"$bin" --headless --seed 11 --start-scene SceneGame --script "$work/best.txt" \
    --data-dir "$work/first" > "$work/best.log" 2>&1 || fail "the first run failed (see $work/best.log)"
[ -s "$work/first/runs/best.run" ] || fail "the first run kept no best run"

# Three copies of the data folder: with the best run, without it, with the ghost off.
cp -r "$work/first" "$work/ghost"
cp -r "$work/first" "$work/none"
rm "$work/none/runs/best.run"
cp -r "$work/first" "$work/off"
python3 - "$work/off/prefs.json" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))
p["Ghost"] = 0
json.dump(p, open(sys.argv[1], "w"))
PY

for name in ghost none off; do
    cat > "$work/$name.txt" <<SCRIPT
0.2 autopilot on
3.5 screenshot $work/$name.png
12 autopilot off
20 quit
SCRIPT
    "$bin" --headless --seed 12 --start-scene SceneGame --script "$work/$name.txt" \
        --trace "$work/$name.jsonl" --data-dir "$work/$name" > "$work/$name.log" 2>&1 ||
        fail "the $name run failed (see $work/$name.log)"
    [ -s "$work/$name.png" ] || fail "no screenshot of the $name run"
done
grep -q '"ev":"game_over"' "$work/ghost.jsonl" || fail "the next run did not end"
cmp -s "$work/ghost.png" "$work/none.png" && fail "no ghost drawn in the run after a best"
cmp -s "$work/none.png" "$work/off.png" || fail "a ghost drawn with the switch off"
for name in none off; do
    cmp -s "$work/ghost.jsonl" "$work/$name.jsonl" || fail "the ghost changed the run's trace ($name)"
done
echo "ok"
