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
grep -q '"point":"Load","version":1' "$work/a.jsonl" || fail "no fresh record was stored"

mkdir -p "$work/b"
printf '{"REAL_SAVE": "{\\"coin\\": \\"lots\\", \\"best_score\\": 42}"}' > "$work/b/prefs.json"
"$bin" --headless --seed 1 --quit-after 2 --data-dir "$work/b" --trace "$work/b.jsonl" 2>/dev/null || fail "run on a mistyped record exited $?"
grep -q 'REAL_SAVE_corrupt_' "$work/b/prefs.json" || fail "the record with an unusable member was not kept aside"
grep -q 'best_score\\":42' "$work/b/prefs.json" || fail "the readable members of the record were lost"
grep -q '"ev":"notice"' "$work/b.jsonl" || fail "the player was not told about the repaired record"
echo "corrupt_save: all checks passed"
