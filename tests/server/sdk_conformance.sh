#!/usr/bin/env bash
# The client conformance test: dorvik-server over its own TLS (a certificate made here for
# 127.0.0.1), called by a client library of the wire format from the npm registry (installed by
# scripts/setup.sh) through every call the server serves; see sdk_conformance.js. Node runs with a
# preload that refuses any connection or name look-up off this machine. Skipped (77) when Node,
# the package or openssl is not there.
# usage: sdk_conformance.sh DORVIK_SERVER WORK_DIR
set -u
server=$1
work=$2
here="$(cd "$(dirname "$0")" && pwd)"
cache=${DORVIK_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dorvik/npm}
sdk="$cache/node_modules/playfab-sdk"
skip() { echo "SKIP: $*"; exit 77; }
command -v node > /dev/null || skip "no node"
[ -f "$sdk/package.json" ] || skip "the client library is not installed in $cache (scripts/setup.sh)"
command -v openssl > /dev/null || skip "no openssl command"
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2> /dev/null' EXIT

# The guard first: the library's default host is refused before a packet leaves.
guard=$(node --require "$here/loopback_only.js" -e '
const { PlayFab, PlayFabClient } = require(process.argv[1]);
PlayFab.settings.titleId = "D0RV1K";
try { PlayFabClient.LoginWithCustomID({ CustomId: "guard" }, () => {}); } catch (e) { console.log(e.code); }' "$sdk" 2>&1)
[[ $guard == *ELOOPBACKONLY* ]] || fail "the loopback guard let the library's default host through: $guard"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null \
  || fail "openssl could not make the test certificate"
db="sqlite:$work/sdk.sqlite"
content_key="sdk/hello.txt"
echo "hello from the content store" > "$work/hello.txt"
"$server" admin --db "$db" content set "$content_key" "$work/hello.txt" > /dev/null || fail "admin content set"

"$server" --listen 127.0.0.1:0 --db "$db" --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" \
  > "$work/server.out" 2> "$work/server.err" &
pid=$!
for _ in $(seq 300); do
  grep -q '^listening on ' "$work/server.out" && break
  kill -0 "$pid" 2> /dev/null || fail "dorvik-server exited at start: $(cat "$work/server.err")"
  sleep 0.05
done
url=$(sed -n 's/^listening on //p' "$work/server.out")
[[ $url == https://127.0.0.1:* ]] || fail "no https address: $url"

SDK_DIR="$sdk" SERVER_URL="$url" CONTENT_KEY="$content_key" NODE_EXTRA_CA_CERTS="$work/cert.pem" \
  SERVER_BIN="$server" DB_URL="$db" CALLS_DEF="$here/../../wire/calls.def" \
  timeout 120 node --require "$here/loopback_only.js" "$here/sdk_conformance.js"
rc=$?
kill -TERM "$pid"
wait "$pid"
server_rc=$?
pid=
[ $rc -eq 0 ] || fail "the client library's checks failed (exit $rc); server log: $(tail -5 "$work/server.err")"
[ $server_rc -eq 0 ] || fail "dorvik-server exited $server_rc"
