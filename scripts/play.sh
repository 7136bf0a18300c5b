#!/usr/bin/env bash
# Installs what is missing, builds a release binary and starts the game. Extra
# arguments go to the game (see ./build/dorvik --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDORVIK_TESTS=OFF -DDORVIK_BENCH=OFF
cmake --build build -j "$jobs" --target dorvik
exec ./build/dorvik "$@"
