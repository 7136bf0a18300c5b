#!/usr/bin/env bash
# Run records end to end: an autopilot run keeps its record (in the data folder and in the
# record folder); --replay flies it again with another game seed to the same score, coins and
# cage rescues, with the same run events in the trace; a damaged record is refused with its
# reason, and a record whose claim was changed ends "not as recorded".
# Usage: run_replay.sh DORVIK_BINARY SCRATCH_DIR
set -u
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/script.txt" <<'SCRIPT'
0.2 autopilot on
30 autopilot off
40 quit
SCRIPT

"$bin" --headless --seed 4 --start-scene SceneGame --script "$work/script.txt" \
    --trace "$work/run.jsonl" --data-dir "$work/data" --record-runs "$work/records" \
    > "$work/run.log" 2>&1 || fail "the run exited with an error (see $work/run.log)"
record=$work/records/run-0001.run
[ -s "$record" ] || fail "no record in the record folder"
cmp -s "$record" "$work/data/runs/last.run" || fail "the data folder's last run is not the run"
cmp -s "$record" "$work/data/runs/best.run" || fail "the data folder's best run is not the run"

# The run's events, without the clock (a replay starts straight in the game scene).
events() {
    grep -E '"ev":"(run_start|wall|coin|contact|cage|rescue|game_over)"' "$1" |
        sed -E 's/^\{"t":[^,]*,"frame":[0-9]*,//'
}

# Another game seed and another frame rate: the record alone decides the run.
"$bin" --headless --seed 99 --fps 144 --replay "$record" --trace "$work/replay.jsonl" \
    --data-dir "$work/data_replay" > "$work/replay.log" 2>&1 ||
    fail "the replay did not end as recorded (see $work/replay.log)"
grep -q '"ev":"replay_end".*"as_claimed":true' "$work/replay.jsonl" || fail "no replay_end as claimed"
diff <(events "$work/run.jsonl") <(events "$work/replay.jsonl") > "$work/events.diff" ||
    fail "the replay's run events differ (see $work/events.diff)"
[ "$(events "$work/run.jsonl" | grep -c '"ev":"wall"')" -ge 10 ] || fail "too short a run to tell"

# Damaged: one byte changed.
python3 - "$record" "$work/damaged.run" "$work/forged.run" <<'PY'
import sys, zlib
data = bytearray(open(sys.argv[1], 'rb').read())
bad = bytearray(data); bad[len(bad) // 2] ^= 0x40
open(sys.argv[2], 'wb').write(bad)
# Forged: the claimed score set to 500, the checksum made good again. The claim sits after the
# events: score, coins, rescues, end step (varints), end check and CRC (4 bytes each).
body = data[:-4]
tail = body[-4:]
i = len(body) - 4
def back_varint(end):
    j = end - 1
    while j > 0 and body[j - 1] & 0x80: j -= 1
    return j
end_step = back_varint(i); rescues = back_varint(end_step); coins = back_varint(rescues)
score = back_varint(coins)
forged = body[:score] + bytes([0xf4, 0x03]) + body[coins:]
crc = zlib.crc32(forged) & 0xffffffff
open(sys.argv[3], 'wb').write(forged + crc.to_bytes(4, 'little'))
PY
"$bin" --headless --replay "$work/damaged.run" --data-dir "$work/data_bad" > "$work/damaged.log" 2>&1
[ $? = 2 ] || fail "a damaged record was not refused"
grep -q "refused (Damaged)" "$work/damaged.log" || fail "the refusal does not say the record is damaged"
"$bin" --headless --replay "$work/forged.run" --data-dir "$work/data_forged" > "$work/forged.log" 2>&1
[ $? = 4 ] || fail "a forged claim replayed as recorded"
grep -q "NOT as recorded" "$work/forged.log" || fail "the forged replay does not say so"
echo "ok"
