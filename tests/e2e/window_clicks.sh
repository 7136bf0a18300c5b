#!/usr/bin/env bash
# Every button of every screen, clicked with the real pointer in a real window (Xvfb and
# xdotool): each click must show its effect in the trace. See window_clicks.py.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: window_clicks needs $tool (scripts/setup.sh installs it)"; exit 77; }
done
exec python3 "$(dirname "$0")/window_clicks.py" "$bin" "$work"
