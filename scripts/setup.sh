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
  libsqlite3-dev libcurl4-openssl-dev libboost-dev libssl-dev zlib1g-dev
  vorbis-tools
  postgresql redis-server libpq-dev libhiredis-dev libgoogle-perftools-dev
  lintian desktop-file-utils appstream systemd optipng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The client conformance test (server.sdk_conformance) runs a client library of the wire format
# from the npm registry, pinned, in a cache folder of its own. Nothing here is needed to build:
# without npm or the registry the test skips itself, so every failure here is quiet.
sdk_package=playfab-sdk
sdk_version=2.187.251205
npm_cache=${DORVIK_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dorvik/npm}
installed=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$npm_cache/node_modules/$sdk_package/package.json" 2>/dev/null | head -1 || true)
if [ "$installed" != "$sdk_version" ]; then
  if ! command -v npm > /dev/null; then
    # Debian's node and npm; a machine whose node comes from elsewhere keeps its own.
    command -v node > /dev/null || $sudo apt-get install -y -qq --no-install-recommends nodejs npm > /dev/null 2>&1 || true
  fi
  if command -v npm > /dev/null && mkdir -p "$npm_cache" 2>/dev/null; then
    timeout 300 npm install --prefix "$npm_cache" --no-audit --no-fund --ignore-scripts --no-save \
      --fetch-retries=1 --fetch-timeout=30000 \
      "$sdk_package@$sdk_version" > "$npm_cache/install.log" 2>&1 \
      || echo "setup: the client library for server.sdk_conformance could not be installed (see $npm_cache/install.log); that test will skip"
  fi
fi
