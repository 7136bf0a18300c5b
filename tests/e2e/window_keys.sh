#!/usr/bin/env bash
# Real keys in a real window (Xvfb and xdotool): see window_keys.py.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: window_keys needs $tool (scripts/setup.sh installs it)"; exit 77; }
done
exec python3 "$(dirname "$0")/window_keys.py" "$bin" "$work"
