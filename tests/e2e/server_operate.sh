#!/usr/bin/env bash
# What an operator watches: both programs print the one version; the start line names version,
# store, title, threads and address, the stop line the requests served; /metrics (on its own
# address only) counts exactly the requests sent under load; the access log has one JSON line
# per request and no ticket, body or password, and SIGHUP reopens it after a rotation.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/ops.sqlite"

game_version=$("$bin" --version)
server_version=$("$server_bin" --version)
[ "${game_version#Dorvik }" = "${server_version#dorvik-server }" ] && [ -n "${server_version#dorvik-server }" ] \
  || fail "the programs print different versions: '$game_version' and '$server_version'"
out=$("$server_bin" --listen 127.0.0.1:8111 --metrics-listen 127.0.0.1:8111 --db "$db" 2>&1)
[ $? -eq 2 ] && echo "$out" | grep -q "players' address" || fail "metrics on the players' address: $out"

start_server ops "$db" --threads 3 --no-throttle --metrics-listen 127.0.0.1:0 --access-log "$work/access.log"
grep -q "${server_version#dorvik-server } started: store $db, title D0RV1K, 3 thread(s), on $server_url" "$work/ops.err" \
  || fail "no start line: $(cat "$work/ops.err")"
metrics_url=$(sed -n 's|.*metrics on \(http://[^ ]*/metrics\).*|\1|p' "$work/ops.err")
[ -n "$metrics_url" ] || fail "the start line names no metrics address: $(cat "$work/ops.err")"

timeout 120 python3 - "$metrics_url" "$work" <<'PY' || fail "the metrics do not add up"
import re, sys, threading, urllib.error, urllib.request
from server_client import Client, check, URL
metrics_url, work = sys.argv[1], sys.argv[2]
SECRET = "pw-Secret-4711"
sent, lock = {}, threading.Lock()
bytes_in = [0]
def note(call, status, body=b""):
    with lock:
        sent[(call, status)] = sent.get((call, status), 0) + 1
        bytes_in[0] += len(body)
def worker(k):
    c = Client()
    body = ('{"TitleId": "D0RV1K", "CustomId": "ops-%d", "CreateAccount": true}' % k).encode()
    status, _, _ = c.raw("POST", "/Client/LoginWithCustomID", body, {"Content-Type": "application/json"})
    note("LoginWithCustomID", status, body)
    c.login(f"ops-{k}")  # for the ticket
    note("LoginWithCustomID", 200, ('{"TitleId": "D0RV1K", "CustomId": "ops-%d", "CreateAccount": true}' % k).encode())
    for i in range(40):
        body = ('{"Data": {"password": "%s", "i": "%d"}}' % (SECRET, i)).encode()
        status, _, _ = c.raw("POST", "/Client/UpdateUserData", body,
                             {"Content-Type": "application/json", "X-Authorization": c.ticket})
        note("UpdateUserData", status, body)
        status, _, _ = c.raw("POST", "/Client/NoSuchCall", b"{}", {"Content-Type": "application/json"})
        note("unknown", status, b"{}")
        status, _, _ = c.raw("GET", "/healthz")
        note("healthz", status)
threads = [threading.Thread(target=worker, args=(k,)) for k in range(6)]
for t in threads: t.start()
for t in threads: t.join()
total = sum(sent.values())
page = urllib.request.urlopen(metrics_url, timeout=10).read().decode()
def value(name, labels=""):
    m = re.search("^" + re.escape(name + ("{" + labels + "}" if labels else "")) + r" (\S+)$", page, re.M)
    return float(m.group(1)) if m else None
for (call, status), n in sent.items():
    got = value("dorvik_requests_total", f'call="{call}",status="{status}"')
    check(got == n, f"{call} {status}: {got} counted, {n} sent")
counted = sum(float(v) for v in re.findall(r'^dorvik_requests_total\{[^}]*\} (\S+)$', page, re.M))
check(counted == total, f"{counted} requests counted, {total} sent")
for call in {c for c, _ in sent}:
    n = sum(v for (c, _), v in sent.items() if c == call)
    check(value("dorvik_request_duration_seconds_count", f'call="{call}"') == n, f"{call}: histogram count")
    check(value("dorvik_request_duration_seconds_bucket", f'call="{call}",le="+Inf"') == n, f"{call}: +Inf bucket")
check(value("dorvik_received_bytes_total") == bytes_in[0], f"bytes in {value('dorvik_received_bytes_total')} != {bytes_in[0]}")
check(value("dorvik_sent_bytes_total") > 0, "no bytes out")
check(value("dorvik_store_commit_seconds_count") >= 6 * 40, "writes not timed")
check(value("dorvik_store_flush_seconds_count") >= 6 * 40, "flushes not timed")
check(value("dorvik_players") == 6, f"players: {value('dorvik_players')}")
check(value("dorvik_store_wal_bytes") is not None, "no WAL size")
check(value("dorvik_open_connections") is not None, "no open connections gauge")
check(value("dorvik_throttled_requests_total") == 0, "throttled without limits")
check(re.search(r'^dorvik_build_info\{version="[^"]+",store="sqlite"\} 1$', page, re.M), "no build info")
# The players' address has no metrics.
try:
    urllib.request.urlopen(URL + "/metrics", timeout=10)
    check(False, "/metrics on the players' address")
except urllib.error.HTTPError as e:
    check(e.code == 404, f"/metrics on the players' address: {e.code}")
total += 1  # that 404 is a request too
open(f"{work}/sent", "w").write(str(total))
# The log: one line per request, every field, no secret.
lines = open(f"{work}/access.log").read().splitlines()
check(len(lines) == total, f"{len(lines)} log lines for {total} requests")
import json
tickets = set()
for line in lines:
    entry = json.loads(line)
    check(set(entry) == {"time", "peer", "method", "call", "status", "error", "ms", "in", "out"}, f"fields: {line}")
    check(SECRET not in line and "password" not in line, f"a body in the log: {line}")
    check(entry["peer"] == "127.0.0.1", f"peer: {line}")
unknown = [json.loads(l) for l in lines if '"call":"NoSuchCall"' in l]
check(unknown and unknown[0]["status"] == 404 and unknown[0]["error"] == "InvalidAPIEndpoint", "error name")
c = Client().login("ops-0")
check(c.ticket not in open(f"{work}/access.log").read(), "a ticket in the log")
PY

# Rotation: the file is moved away, SIGHUP, and the next lines go to a new file of the name.
mv "$work/access.log" "$work/access.log.1"
kill -HUP "$server_pid"
for _ in $(seq 100); do grep -q "access log reopened" "$work/ops.err" && break; sleep 0.05; done
grep -q "access log reopened" "$work/ops.err" || fail "SIGHUP did not reopen the log: $(cat "$work/ops.err")"
python3 -c 'from server_client import Client; Client().raw("GET", "/healthz")'
[ "$(wc -l < "$work/access.log")" -eq 1 ] || fail "the reopened log does not have the next request"
kill -0 "$server_pid" || fail "SIGHUP stopped the server"
stop_server
served=$(( $(cat "$work/sent") + 2 ))  # the login of the ticket check, the health check after it
grep -q "stopped after serving $served request(s)" "$work/ops.err" || fail "no stop line for $served: $(tail -2 "$work/ops.err")"
echo "server_operate: ok"
