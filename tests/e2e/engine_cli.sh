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

# Two screenshot lines in one frame: both files are written.
printf '1 screenshot %s\n1 screenshot %s\n1.5 quit\n' "$work/one.png" "$work/two.png" > "$work/shots.script"
"$bin" --headless --script "$work/shots.script" --data-dir "$work/d11" || fail "two-screenshot run exited $?"
[ -s "$work/one.png" ] && [ -s "$work/two.png" ] || fail "two screenshots in one frame: not both written"
cmp -s "$work/one.png" "$work/two.png" || fail "two screenshots of one frame differ"

out=$("$bin" --headless --quit-after 1 --stats --data-dir "$work/d6" 2>/dev/null) || fail "--stats run failed"
echo "$out" | grep -q "^frames: 60$" || fail "--stats did not report 60 frames: $out"
echo "$out" | grep -q "update_ms: median" || fail "--stats has no update figures"

if command -v xvfb-run >/dev/null 2>&1; then
  # The X server's GL driver keeps allocations of its own past exit; they are not ours.
  SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 800x1000x24" "$bin" --quit-after 3 --screenshot-at 2:"$work/win.png" \
      --data-dir "$work/d7" || fail "windowed run under Xvfb failed"
  [ -s "$work/win.png" ] || fail "windowed screenshot not written"
  # Full screen (F11) and back: the picture fills the display, then the window again.
  printf '1 key F11\n2 screenshot %s\n2.5 key F11\n3.5 screenshot %s\n4 quit\n' "$work/full.png" "$work/back.png" > "$work/f11.script"
  SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 800x1000x24" "$bin" --script "$work/f11.script" \
      --seed 1 --backend none --data-dir "$work/d8" || fail "windowed full-screen run under Xvfb failed"
  python3 - "$work/full.png" "$work/back.png" <<'PY' || fail "full screen (F11) is not drawn over the whole display"
import struct, sys, zlib
def png(path):
    data = open(path, "rb").read()
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    pos, raw = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT": raw += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    bpp = {2: 3, 6: 4}[colour]
    raw, rows, prev = zlib.decompress(raw), [], bytearray(w * bpp)
    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
    stride = w * bpp + 1
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[f]) & 255
        rows.append(line); prev = line
    return w, h, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])
w, h, px = png(sys.argv[1])
assert (w, h) == (800, 1000), (w, h)
# The space backdrop is dark everywhere; an undrawn area stays white all over. A star or a
# planet may sit on any one pixel, so each place is a patch that must hold some dark.
for x, y in [(w - 15, 15), (w - 15, h - 15), (15, h // 2)]:
    darkest = min(sum(px(i, j)) for i in range(x - 10, x + 11) for j in range(y - 10, y + 11))
    assert darkest < 600, (x, y, darkest)
bw, bh, _ = png(sys.argv[2])
assert (bw, bh) != (800, 1000), (bw, bh)
PY
fi
echo "engine_cli: all checks passed"
