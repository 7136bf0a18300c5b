#!/usr/bin/env bash
# The download a player gets: the stripped game binary and the shipped assets (atlases,
# sounds, tables), as one gzip-compressed tar. Prints its size.
#   bash tools/scripts/download_size.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: download_size.sh BUILD_DIR}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/dorvik/assets"
strip -o "$stage/dorvik/dorvik" "$build/dorvik"
for part in atlas sound CSV; do cp -r "$build/assets/$part" "$stage/dorvik/assets/"; done
# A WAV beside its Ogg file is a left-over of an older build, not part of the download.
for wav in "$stage"/dorvik/assets/sound/*.wav; do
  [ -e "${wav%.wav}.ogg" ] && rm -f "$wav"
done
tar -C "$stage" -czf "$stage/dorvik.tar.gz" dorvik
bytes=$(stat -c %s "$stage/dorvik.tar.gz")
awk -v b="$bytes" 'BEGIN { printf "download: %d bytes (%.2f MiB)\n", b, b / 1048576 }'
