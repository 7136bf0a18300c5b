#!/usr/bin/env bash
# The same 50 run records re-flown by the sanitizer build (refly_bench, which also flies them
# in the game scene) and by a Release build of the flight core (built here, under the work
# folder): every record must end the same, line for line.
#   cross_build.sh REFLY_BENCH SOURCE_DIR WORK CXX [LAUNCHER]
set -u
bench=$1 source=$2 work=$3 cxx=$4 launcher=${5:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work"
rm -rf "$work/records" "$work/sanitizer.txt" "$work/release.txt"

cmake -S "$source/tests/cross_build" -B "$work/release" -DCMAKE_BUILD_TYPE=Release \
    -DDORVIK_SOURCE_DIR="$source" -DCMAKE_CXX_COMPILER="$cxx" \
    ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} > "$work/configure.log" 2>&1 ||
    fail "configuring the Release build (see $work/configure.log)"
cmake --build "$work/release" -j 2 > "$work/build.log" 2>&1 ||
    fail "building the Release build (see $work/build.log)"

# 50 autopilot runs of 10 s to 10 min of flight, flown and re-flown in the sanitizer build.
"$bench" --runs 50 --repeat 1 --keep "$work/records" \
    --outcomes "$work/sanitizer.txt" > "$work/bench.log" 2>&1 ||
    fail "the sanitizer build's runs (see $work/bench.log)"
"$work/release/refly_print" "$work/records" > "$work/release.txt" ||
    fail "the Release build's re-fly"

[ "$(wc -l < "$work/sanitizer.txt")" -eq 50 ] || fail "the sanitizer build flew no 50 records"
if grep -v ' None ' "$work/sanitizer.txt"; then fail "records refused"; fi
diff "$work/sanitizer.txt" "$work/release.txt" || fail "the two builds fly the records differently"
echo ok
