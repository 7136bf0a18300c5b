#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it the way a fresh machine would
# meet it: unpacked into an empty folder (dpkg -x, no root needed), the game started
# headless from there finds its assets and reaches the lobby; the desktop entry, icons and
# metainfo are where the desktop looks for them.
#   bash packaging/check-deb.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
fail() { echo "FAIL: $*"; exit 1; }
(cd "$build" && rm -f dorvik_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/dorvik_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/dorvik usr/share/applications/games.dorvik.Dorvik.desktop \
         usr/share/metainfo/games.dorvik.Dorvik.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/games.dorvik.Dorvik.svg \
         usr/share/icons/hicolor/48x48/apps/games.dorvik.Dorvik.png \
         usr/share/icons/hicolor/256x256/apps/games.dorvik.Dorvik.png \
         usr/share/dorvik/assets/atlas/index.json; do
  [ -e "$root/$f" ] || fail "the package has no $f"
done
grep -q '^Exec=dorvik$' "$root/usr/share/applications/games.dorvik.Dorvik.desktop" || fail "desktop entry does not start dorvik"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/games.dorvik.Dorvik.metainfo.xml" >/dev/null 2>&1 \
    || appstreamcli validate --no-net "$root/usr/share/metainfo/games.dorvik.Dorvik.metainfo.xml" \
    || fail "metainfo does not validate"
fi
cd "$root"  # no assets folder here: they must come from the install tree
"$root/usr/bin/dorvik" --headless --quit-after 3 --data-dir "$root/data" --trace "$root/t.jsonl" 2>/dev/null \
  || fail "the unpacked game exited $?"
grep -q '"ev":"menu_open","name":"Menu_Main"' "$root/t.jsonl" || fail "the unpacked game did not reach the lobby"
grep -q '"ev":"ad","kind":"banner","result":"loaded"' "$root/t.jsonl" || fail "the unpacked game drew no banner"
echo "check-deb: $(basename "$deb") installs and starts"
