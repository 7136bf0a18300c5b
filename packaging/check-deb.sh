#!/usr/bin/env bash
# Builds the two Debian packages (dorvik, dorvik-server) from a Release build folder and checks
# them the way a fresh machine would meet them: lintian (no error, no warning but those
# explained in packaging/lintian-explained.txt), the desktop entry, the metainfo and the unit
# validated, each package unpacked into an empty folder of its own (dpkg -x, no root needed),
# the game started headless from there to the lobby and the server to /healthz.
#   bash packaging/check-deb.sh [BUILD_DIR]   (default build-rel; configured and built when
#                                              needed, Release without tests)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-build-rel}
fail() { echo "FAIL: $*"; exit 1; }
if ! command -v lintian >/dev/null; then
  echo "check-deb: skipped (lintian is not installed; scripts/setup.sh installs it)"
  exit 0
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORVIK_SANITIZE=OFF \
    -DDORVIK_TESTS=OFF -DDORVIK_BENCH=OFF >/dev/null
fi
grep -q '^DORVIK_SANITIZE:BOOL=OFF' "$build/CMakeCache.txt" || fail "$build is a sanitizer build; packages come from a Release one"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build"
(cd "$build" && rm -f dorvik_*.deb dorvik-server_*.deb && cpack -G DEB >/dev/null)
game_deb=$(ls "$build"/dorvik_*.deb)
server_deb=$(ls "$build"/dorvik-server_*.deb)

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# lintian: errors and warnings fail, except the tags explained (with why) in the file.
explained=$(awk '!/^#/ && NF { print $1 }' "$here/lintian-explained.txt" | paste -sd, -)
for deb in "$game_deb" "$server_deb"; do
  lintian --fail-on error,warning ${explained:+--suppress-tags "$explained"} "$deb" > "$work/lintian.txt" 2>&1 \
    || { cat "$work/lintian.txt"; fail "lintian reports on $(basename "$deb")"; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb") is not version $version"
done

# The game: its package holds no server and depends on no server library.
game=$work/game
dpkg -x "$game_deb" "$game"
for f in usr/games/dorvik usr/share/applications/games.dorvik.Dorvik.desktop \
         usr/share/metainfo/games.dorvik.Dorvik.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/games.dorvik.Dorvik.svg \
         usr/share/icons/hicolor/48x48/apps/games.dorvik.Dorvik.png \
         usr/share/icons/hicolor/256x256/apps/games.dorvik.Dorvik.png \
         usr/share/dorvik/assets/atlas/index.json usr/share/dorvik/assets/backend/title.json \
         usr/share/man/man6/dorvik.6.gz usr/share/doc/dorvik/copyright; do
  [ -e "$game/$f" ] || fail "the game package has no $f"
done
[ ! -e "$game/usr/sbin/dorvik-server" ] || fail "the game package holds the server"
depends=$(dpkg-deb -f "$game_deb" Depends)
! grep -Eq 'libpq|hiredis|tcmalloc' <<<"$depends" || fail "the game package depends on server libraries: $depends"
bash "$here/check-game-links.sh" "$game/usr/games/dorvik" >/dev/null
grep -q '^Exec=dorvik$' "$game/usr/share/applications/games.dorvik.Dorvik.desktop" || fail "desktop entry does not start dorvik"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$game/usr/share/applications/games.dorvik.Dorvik.desktop" || fail "desktop entry does not validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$game/usr/share/metainfo/games.dorvik.Dorvik.metainfo.xml" >"$work/as.txt" 2>&1 \
    || { cat "$work/as.txt"; fail "metainfo does not validate"; }
fi
[ "$("$game/usr/games/dorvik" --version)" = "Dorvik $version" ] || fail "dorvik --version is not $version"
(cd "$work" && "$game/usr/games/dorvik" --headless --quit-after 3 --data-dir "$work/data" --trace "$work/t.jsonl" 2>/dev/null) \
  || fail "the unpacked game exited $?"
grep -q '"ev":"menu_open","name":"Menu_Main"' "$work/t.jsonl" || fail "the unpacked game did not reach the lobby"
grep -q '"ev":"ad","kind":"banner","result":"loaded"' "$work/t.jsonl" || fail "the unpacked game drew no banner"

# The server: its unit verifies, and it starts from the unpacked tree with its title content.
server=$work/server
dpkg -x "$server_deb" "$server"
for f in usr/sbin/dorvik-server usr/share/dorvik-server/title.json lib/systemd/system/dorvik-server.service \
         etc/default/dorvik-server usr/share/man/man8/dorvik-server.8.gz usr/share/doc/dorvik-server/copyright; do
  [ -e "$server/$f" ] || fail "the server package has no $f"
done
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/default/dorvik-server \
  || fail "/etc/default/dorvik-server is not a conffile"
if command -v systemd-analyze >/dev/null; then
  # The unit as installed, with its program where this unpacked copy has it.
  mkdir -p "$work/unit"
  sed "s|/usr/sbin/dorvik-server|$server/usr/sbin/dorvik-server|" \
    "$server/lib/systemd/system/dorvik-server.service" > "$work/unit/dorvik-server.service"
  # The manual page is in the unpacked copy, not where man looks.
  systemd-analyze verify --man=no "$work/unit/dorvik-server.service" >"$work/verify.txt" 2>&1 \
    || { cat "$work/verify.txt"; fail "systemd-analyze verify rejects the unit"; }
fi
[ "$("$server/usr/sbin/dorvik-server" --version)" = "dorvik-server $version" ] || fail "dorvik-server --version is not $version"
(cd "$work" && exec "$server/usr/sbin/dorvik-server" --listen 127.0.0.1:0 --db "sqlite:$work/s.sqlite" \
   --threads 2 --metrics-listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.err") &
server_pid=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$work/server.out")
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; fail "the unpacked server exited"; }
  sleep 0.1
done
[ -n "$url" ] || fail "the unpacked server did not start"
metrics=$(sed -n 's|.*metrics on \(http://[^ ]*/metrics\).*|\1|p' "$work/server.err")
python3 - "$url" "$metrics" "$version" <<'PY' || { cat "$work/server.err"; fail "the unpacked server does not serve"; }
import json, sys, urllib.request
url, metrics, version = sys.argv[1:4]
with urllib.request.urlopen(url + "/healthz", timeout=10) as r:
    assert json.load(r)["status"] == "ok", "healthz"
# The title content it starts from is the package's: its content files are served.
with urllib.request.urlopen(url + "/content/cpi/blocks.png", timeout=10) as r:
    assert r.headers["Content-Type"] == "image/png", "content"
with urllib.request.urlopen(metrics, timeout=10) as r:
    page = r.read().decode()
assert 'dorvik_build_info{version="%s",store="sqlite"} 1' % version in page, "build info"
assert 'dorvik_requests_total{call="healthz",status="200"} 1' in page, "requests"
PY
kill "$server_pid"; wait "$server_pid" || fail "the unpacked server did not stop cleanly"
server_pid=""
grep -q "stopped after serving 2 request" "$work/server.err" || { cat "$work/server.err"; fail "no stop line"; }
echo "check-deb: $(basename "$game_deb") and $(basename "$server_deb") pass lintian, install and start"
