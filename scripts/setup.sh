#!/usr/bin/env bash
# Installs what building, running and testing Dorvik needs, from Debian's packages.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  nlohmann-json3-dev libfmt-dev libcli11-dev libgtest-dev
  librsvg2-bin fontconfig libfontconfig-dev fonts-nanum fonts-dejavu-core
  xvfb xauth xdotool clang-format python3
  libsqlite3-dev libcurl4-openssl-dev libboost-dev libssl-dev
  vorbis-tools
  postgresql redis-server libpq-dev libhiredis-dev libgoogle-perftools-dev
  lintian desktop-file-utils appstream systemd optipng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
