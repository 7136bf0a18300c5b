#!/usr/bin/env bash
# The command line: a headless run writes a trace, the same seed writes the same trace,
# and bad flags or script lines are clear errors naming what is wrong.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

"$bin" --headless --quit-after 5 --seed 42 --trace "$work/a.jsonl" --data-dir "$work/d1" || fail "headless run exited $?"
"$bin" --headless --quit-after 5 --seed 42 --trace "$work/b.jsonl" --data-dir "$work/d2" || fail "second run exited $?"
[ -s "$work/a.jsonl" ] || fail "no trace written"
grep -q '"ev":"scene"' "$work/a.jsonl" || fail "trace has no scene event"
grep -q '"ev":"quit"' "$work/a.jsonl" || fail "trace has no quit event"
# Each fresh data folder signs in as a new backend account, whose id is random by design.
same_but_account() { sed 's/"ev":"login","ok":true,"id":"[0-9A-F]*"/"ev":"login","ok":true,"id":""/' "$1"; }
cmp -s <(same_but_account "$work/a.jsonl") <(same_but_account "$work/b.jsonl") || fail "same seed gave different traces"

out=$("$bin" --headless --no-such-flag 2>&1); rc=$?
[ $rc -ne 0 ] || fail "bad flag exited 0"
echo "$out" | grep -q -- "--no-such-flag" || fail "bad flag message does not name it: $out"

printf '1 tap X\n2 jump Y\n' > "$work/bad.script"
out=$("$bin" --headless --script "$work/bad.script" --data-dir "$work/d3" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "bad script exited $rc"
echo "$out" | grep -q "line 2" || fail "bad script message does not name the line: $out"

out=$("$bin" --headless --screenshot-at nonsense --data-dir "$work/d4" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "bad --screenshot-at exited $rc"

# Values no run can use, and scenes that do not exist, are usage errors naming the flag.
for value in nan inf -1; do
  out=$(timeout 20 "$bin" --headless --quit-after "$value" --data-dir "$work/d8" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "--quit-after $value exited $rc"
  echo "$out" | grep -q -- "--quit-after" || fail "--quit-after $value message does not name the flag: $out"
done
out=$(timeout 20 "$bin" --headless --quit-after 1 --start-scene SceneNowhere --data-dir "$work/d9" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "unknown --start-scene exited $rc"
echo "$out" | grep -q -- "--start-scene" || fail "unknown --start-scene message does not name the flag: $out"

# A script saved with a byte-order mark reads like any other.
printf '\xEF\xBB\xBF0.5 quit\n' > "$work/bom.script"
timeout 20 "$bin" --headless --script "$work/bom.script" --data-dir "$work/d10" 2>/dev/null || fail "script with a byte-order mark exited $?"

"$bin" --headless --quit-after 2 --screenshot-at 1:"$work/shot.png" --data-dir "$work/d5" || fail "headless screenshot run failed"
[ -s "$work/shot.png" ] || fail "headless screenshot not written"
head -c 8 "$work/shot.png" | od -An -c | grep -q 'P   N   G' || fail "screenshot is not a PNG"

out=$("$bin" --headless --quit-after 1 --stats --data-dir "$work/d6" 2>/dev/null) || fail "--stats run failed"
echo "$out" | grep -q "^frames: 60$" || fail "--stats did not report 60 frames: $out"
echo "$out" | grep -q "update_ms: median" || fail "--stats has no update figures"

if command -v xvfb-run >/dev/null 2>&1; then
  # The X server's GL driver keeps allocations of its own past exit; they are not ours.
  SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 800x1000x24" "$bin" --quit-after 3 --screenshot-at 2:"$work/win.png" \
      --data-dir "$work/d7" || fail "windowed run under Xvfb failed"
  [ -s "$work/win.png" ] || fail "windowed screenshot not written"
fi
echo "engine_cli: all checks passed"
