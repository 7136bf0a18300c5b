#!/usr/bin/env bash
# A damaged preferences file or save record: the bad text is kept aside, the game starts
# fresh, and the player is told in the lobby.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/a"
printf '{"REAL_SAVE": "{\\"coin\\": 5' > "$work/a/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/a" --trace "$work/a.jsonl" 2>/dev/null || fail "run on a cut-off prefs.json exited $?"
ls "$work/a"/prefs.json.corrupt-* >/dev/null 2>&1 || fail "the unreadable prefs.json was not kept aside"
grep -q '"ev":"notice","type":"Confirm"' "$work/a.jsonl" || fail "the player was not told about the damaged file"
grep -q '"ev":"notice".*a new one was started' "$work/a.jsonl" || fail "the player was not told that the whole record was replaced"
grep -q '"point":"Load","version":1' "$work/a.jsonl" || fail "no fresh record was stored"

mkdir -p "$work/b"
printf '{"REAL_SAVE": "{\\"coin\\": \\"lots\\", \\"best_score\\": 42}"}' > "$work/b/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/b" --trace "$work/b.jsonl" 2>/dev/null || fail "run on a mistyped record exited $?"
grep -q 'REAL_SAVE_corrupt_' "$work/b/prefs.json" || fail "the record with an unusable member was not kept aside"
grep -q 'best_score\\":42' "$work/b/prefs.json" || fail "the readable members of the record were lost"
grep -q '"ev":"notice".*Part of your save' "$work/b.jsonl" || fail "the player was not told that part of the record was kept"

# A record stored as a number is no missing record: kept aside and told, not overwritten.
mkdir -p "$work/c"
printf '{"REAL_SAVE": 42}' > "$work/c/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/c" --trace "$work/c.jsonl" 2>/dev/null || fail "run on a numeric record exited $?"
grep -q '"REAL_SAVE_corrupt_[0-9]*": "42"' "$work/c/prefs.json" || fail "the numeric record was not kept aside"
grep -q '"ev":"notice".*a new one was started' "$work/c.jsonl" || fail "the player was not told about the numeric record"

# Nested far too deep, as a file and as the record's text: kept aside, and the game starts.
mkdir -p "$work/d" "$work/e"
deep=$(head -c 80000 /dev/zero | tr '\0' '['; head -c 80000 /dev/zero | tr '\0' ']')
printf '{"x": %s}' "$deep" > "$work/d/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/d" --trace "$work/d.jsonl" 2>/dev/null || fail "run on a deeply nested prefs.json exited $?"
ls "$work/d"/prefs.json.corrupt-* >/dev/null 2>&1 || fail "the deeply nested prefs.json was not kept aside"
printf '{"REAL_SAVE": "{\\"coin\\": %s}"}' "$deep" > "$work/e/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/e" --trace "$work/e.jsonl" 2>/dev/null || fail "run on a deeply nested record exited $?"
grep -q 'REAL_SAVE_corrupt_' "$work/e/prefs.json" || fail "the deeply nested record was not kept aside"
"$bin" --headless --seed 1 --quit-after 1 --data-dir "$work/e" 2>/dev/null || fail "the game does not start again after a deeply nested record"

# Two damaged files in a row (within a second): two kept copies, neither replacing the other.
mkdir -p "$work/f"
printf 'first damaged' > "$work/f/prefs.json"
"$bin" --headless --seed 1 --quit-after 0 --data-dir "$work/f" 2>/dev/null || fail "first damaged run exited $?"
printf 'second damaged' > "$work/f/prefs.json"
"$bin" --headless --seed 1 --quit-after 0 --data-dir "$work/f" 2>/dev/null || fail "second damaged run exited $?"
cat "$work/f"/prefs.json.corrupt-* | grep -q 'first damaged' || fail "the first kept copy was overwritten"
cat "$work/f"/prefs.json.corrupt-* | grep -q 'second damaged' || fail "the second kept copy is missing"

# A planted temporary link must not redirect the save to a file elsewhere.
mkdir -p "$work/g"
printf 'not yours' > "$work/victim.txt"
ln -s "$work/victim.txt" "$work/g/prefs.json.tmp"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/g" 2>/dev/null || fail "run with a planted link exited $?"
[ "$(cat "$work/victim.txt")" = "not yours" ] || fail "the save followed a planted link"
grep -q '"REAL_SAVE"' "$work/g/prefs.json" || fail "no save was written beside the planted link"

# A FIFO where prefs.json belongs: the start does not hang, the FIFO stays, the player is told.
mkdir -p "$work/h"
mkfifo "$work/h/prefs.json"
timeout 60 "$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/h" --trace "$work/h.jsonl" 2>/dev/null || fail "run on a FIFO prefs.json exited $? (124: it hung)"
[ -p "$work/h/prefs.json" ] || fail "the FIFO was replaced"
grep -q '"ev":"notice".*could not be opened' "$work/h.jsonl" || fail "the player was not told the file was left alone"
grep -q '"ev":"save".*"ok":false' "$work/h.jsonl" || fail "saves that were not written are not traced as failed"

# Past a file-size limit the save fails and is reported; the game is not killed by the limit and
# leaves no temporary file. One left by a killed save of a process that is gone is removed.
mkdir -p "$work/l"
python3 -c 'import json,sys; json.dump({"Pad": "x" * 5000}, open(sys.argv[1], "w"))' "$work/l/prefs.json"
cp "$work/l/prefs.json" "$work/l.before"
true & dead=$!; wait "$dead"
printf 'half a save' > "$work/l/prefs.json.tmp-$dead-1-0"
(ulimit -f 3; exec "$bin" --headless --seed 1 --quit-after 2 --backend none --data-dir "$work/l" 2>"$work/l.err"); rc=$?
[ $rc -eq 0 ] || fail "run under a file-size limit exited $rc (153: killed by SIGXFSZ)"
grep -q 'Could not save preferences.*File too large' "$work/l.err" || fail "the failed save was not reported: $(cat "$work/l.err")"
ls "$work/l" | grep -q 'prefs\.json\.tmp-' && fail "temporary files are left: $(ls "$work/l")"
cmp -s "$work/l/prefs.json" "$work/l.before" || fail "the preferences file changed though no save went through"

# A power cut must leave the old file or the new one: the temporary file is flushed before the
# rename and the folder after it. Without a backend, so that the embedded store's own writes on
# its worker thread do not interleave with the calls read here.
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
  mkdir -p "$work/k"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -e trace=openat,fsync,fdatasync,rename,renameat2 \
      -o "$work/k.strace" "$bin" --headless --seed 1 --quit-after 1 --backend none --data-dir "$work/k" 2>/dev/null ||
    fail "traced run exited $?"
  grep -E 'fsync|rename|prefs.json.tmp|"'"$work/k"'"' "$work/k.strace" | grep -v ENOENT |
    sed -E 's/^[0-9]+ +//; s/\(([0-9]+)\) += 0/ \1/; s/ = ([0-9]+)$/ -> \1/' > "$work/k.calls"
  # Each save: open the temporary file, flush it, rename it, open the folder, flush the folder.
  awk '
    /prefs.json.tmp/ && /O_CREAT/ { tmp = $NF; tmp_synced = 0; dir = "" }
    /^f(data)?sync/ { if ($2 == tmp) tmp_synced = 1; if (dir != "" && $2 == dir) folders++ }
    /^rename/ { if (!tmp_synced) bad = 1; renames++; tmp = "" }
    /O_DIRECTORY/ { dir = $NF }
    END { exit (bad || renames == 0 || folders < renames) }
  ' "$work/k.calls" || fail "the save is not flushed to disk around the rename: $(cat "$work/k.calls")"
else
  echo "corrupt_save: strace is not usable here: skipped the flush-to-disk check"
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "corrupt_save: running as root, where chmod cannot deny access: skipped the permission cases"
else
  # No permission to read: not damage. Left where it is, told, never written over.
  mkdir -p "$work/i"
  printf '{"REAL_SAVE": "{\\"coin\\": 77}"}' > "$work/i/prefs.json"
  chmod 000 "$work/i/prefs.json"
  "$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/i" --trace "$work/i.jsonl" 2>/dev/null || fail "run on an unreadable prefs.json exited $?"
  chmod 600 "$work/i/prefs.json"
  grep -q 'coin' "$work/i/prefs.json" || fail "the unreadable prefs.json was written over"
  ! ls "$work/i"/prefs.json.corrupt-* >/dev/null 2>&1 || fail "the unreadable prefs.json was taken for a damaged one"
  grep -q '"ev":"notice".*could not be opened' "$work/i.jsonl" || fail "the player was not told about the unreadable file"

  # A read-only data folder: the save is traced as failed, and the player is told.
  mkdir -p "$work/j"
  chmod 555 "$work/j"
  "$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/j" --trace "$work/j.jsonl" 2>/dev/null || fail "run in a read-only folder exited $?"
  chmod 755 "$work/j"
  grep -q '"ev":"save","point":"Load","version":1,"ok":false' "$work/j.jsonl" || fail "the failed save was not traced as failed"
  grep -q '"ev":"notice".*could not be saved' "$work/j.jsonl" || fail "the player was not told that the save failed"
fi
echo "corrupt_save: all checks passed"
