#!/usr/bin/env bash
# dorvik-server's own TLS from outside: bad certificate files refuse to start (exit 2) with
# the file named; calls over TLS 1.2+ (gzip and CORS as the flags say); plain HTTP, garbage and
# a handshake left half done close only their own connection; SIGHUP takes a renewed pair and
# keeps the old one when the new pair is bad.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
command -v openssl > /dev/null || { echo "SKIP: no openssl command"; exit 77; }
db="sqlite:$work/tls.sqlite"
mkcert() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=$1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/$1.key" -out "$work/$1.pem" 2> /dev/null \
    || fail "openssl could not make a certificate"
}
mkcert first
mkcert second
cat "$work/first.pem" "$work/second.pem" > "$work/trust.pem"
cp "$work/first.pem" "$work/live.pem"
cp "$work/first.key" "$work/live.key"

# Refused at start, each with what is wrong named.
while read -r cert key says; do
  out=$("$server_bin" --listen 127.0.0.1:0 --db "$db" --tls-cert "$work/$cert" --tls-key "$work/$key" 2>&1)
  rc=$?
  [ $rc -eq 2 ] && grep -q "$says" <<< "$out" || fail "--tls-cert $cert --tls-key $key: exit $rc, '$out'"
done << 'CASES'
missing.pem first.key cannot read the TLS certificate .*missing.pem
first.pem missing.key cannot read the TLS key .*missing.key
first.pem second.key cannot use the TLS key .*second.key
first.key first.key cannot use the TLS certificate .*first.key
CASES
for args in "--tls-cert $work/first.pem" "--tls-key $work/first.key" "--cors-origin example.org"; do
  # shellcheck disable=SC2086
  out=$("$server_bin" --listen 127.0.0.1:0 --db "$db" $args 2>&1)
  [ $? -eq 2 ] || fail "$args was accepted: $out"
done

start_server tls "$db" --tls-cert "$work/live.pem" --tls-key "$work/live.key" \
  --cors-origin https://game.example.org
[[ $server_url == https://127.0.0.1:* ]] || fail "the listening line names no https address: $server_url"
grep -q "on $server_url" "$work/tls.err" || fail "the start line names no https address"
export SERVER_CA="$work/trust.pem"

# served_by CN: a fresh TLS connection is answered with the certificate named CN.
served_by() {
  timeout 30 python3 - "$1" << 'PY' || fail "not served with the certificate $1"
import ssl, socket, sys, os
from urllib.parse import urlsplit
u = urlsplit(os.environ["SERVER_URL"])
ctx = ssl.create_default_context(cafile=os.environ["SERVER_CA"])
with socket.create_connection((u.hostname, u.port), timeout=10) as raw:
    with ctx.wrap_socket(raw, server_hostname=u.hostname) as s:
        cn = dict(x[0] for x in s.getpeercert()["subject"])["commonName"]
        if cn != sys.argv[1]:
            sys.exit(f"served by {cn}")
PY
}

timeout 120 python3 - << 'PY' || fail "TLS, gzip or CORS went wrong"
import gzip, json, os, socket, ssl, time
from urllib.parse import urlsplit
from server_client import Client, check
u = urlsplit(os.environ["SERVER_URL"])
addr = (u.hostname, u.port)

c = Client()
c.login("tls-1")
status, answer = c.call("GetTime")
check(status == 200 and "Time" in answer["data"], f"GetTime over TLS: {status} {answer}")
check(c.conn.sock.version() in ("TLSv1.2", "TLSv1.3"), f"TLS version {c.conn.sock.version()}")

# gzip in, gzip out, over TLS.
save = json.dumps({"Data": {"save": "x" * 5000}}).encode()
status, headers, data = c.raw("POST", "/Client/UpdateUserData", gzip.compress(save),
                              {"Content-Type": "application/json", "Content-Encoding": "gzip",
                               "X-Authorization": c.ticket})
check(status == 200, f"a gzip body: {status} {data[:200]}")
status, headers, data = c.raw("POST", "/Client/GetUserData", b"{}",
                              {"Content-Type": "application/json", "Accept-Encoding": "gzip",
                               "X-Authorization": c.ticket})
check(status == 200 and headers.get("content-encoding") == "gzip", f"no gzip answer: {headers}")
check(json.loads(gzip.decompress(data))["data"]["Data"]["save"]["Value"] == "x" * 5000,
      "the gzip answer is not the data")
# A preflight from the allowed origin.
status, headers, _ = c.raw("OPTIONS", "/Client/GetUserData", b"",
                           {"Origin": "https://game.example.org",
                            "Access-Control-Request-Method": "POST"})
check(status == 204 and headers.get("access-control-allow-origin") == "https://game.example.org",
      f"preflight: {status} {headers}")

# Older than TLS 1.2 is refused.
old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
old.check_hostname = False
old.verify_mode = ssl.CERT_NONE
old.set_ciphers("DEFAULT:@SECLEVEL=0")
old.minimum_version = ssl.TLSVersion.TLSv1
old.maximum_version = ssl.TLSVersion.TLSv1_1
try:
    with socket.create_connection(addr, timeout=10) as raw, old.wrap_socket(raw) as s:
        check(False, f"a {s.version()} handshake was accepted")
except (ssl.SSLError, ConnectionResetError):
    pass

def read_all(s):
    data = b""
    s.settimeout(10)
    try:
        while chunk := s.recv(4096):
            data += chunk
    except ConnectionResetError:
        pass
    return data

# Plain HTTP to the TLS port is told to use https, in plain HTTP.
with socket.create_connection(addr, timeout=10) as s:
    s.sendall(b"POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
    reply = read_all(s)
    check(reply.startswith(b"HTTP/1.1 400") and b"https" in reply, f"plain HTTP: {reply[:200]}")
# Garbage: closed.
with socket.create_connection(addr, timeout=10) as s:
    s.sendall(bytes(range(256)) * 4)
    read_all(s)
# A handshake left half done holds only its own connection.
half = socket.create_connection(addr, timeout=10)
half.sendall(b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")
t0 = time.monotonic()
other = Client()
other.login("tls-2")
check(time.monotonic() - t0 < 5, "a half handshake held others up")
half.close()
status, _ = c.call("GetTime")
check(status == 200, "the first connection was lost")
PY

served_by first
# A half-done renewal (the new certificate, the old key): said in the log, the old pair stays.
cp "$work/second.pem" "$work/live.pem"
kill -HUP "$server_pid"
for _ in $(seq 100); do grep -q "still using the old certificate" "$work/tls.err" && break; sleep 0.05; done
grep -q "SIGHUP: cannot use the TLS key $work/live.key: .*(still using the old certificate)" "$work/tls.err" \
  || fail "no line for the bad pair: $(cat "$work/tls.err")"
served_by first
cp "$work/second.key" "$work/live.key"
kill -HUP "$server_pid"
for _ in $(seq 100); do grep -q "TLS certificate reloaded" "$work/tls.err" && break; sleep 0.05; done
grep -q "SIGHUP: TLS certificate reloaded" "$work/tls.err" || fail "no reload line: $(cat "$work/tls.err")"
served_by second
kill -0 "$server_pid" || fail "the server died"
# A handshake left half done does not hold a stop up.
python3 -c '
import os, socket, time
from urllib.parse import urlsplit
u = urlsplit(os.environ["SERVER_URL"])
s = socket.create_connection((u.hostname, u.port), timeout=10)
s.sendall(b"\x16\x03\x01\x02\x00\x01")
open(os.environ["WORK"] + "/half.ready", "w").close()
time.sleep(30)' &
half_pid=$!
started_pids+=("$half_pid")
for _ in $(seq 100); do [ -e "$work/half.ready" ] && break; sleep 0.05; done
sleep 0.2
t0=$(date +%s%N)
stop_server
took_ms=$(( ($(date +%s%N) - t0) / 1000000 ))
[ "$took_ms" -lt 3000 ] || fail "the stop waited ${took_ms} ms for a half handshake"
kill "$half_pid" 2> /dev/null
echo "server_transport: ok"
