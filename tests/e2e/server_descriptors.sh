#!/usr/bin/env bash
# dorvik-server at its open-file limit: connections past it wait in the queue while the acceptor
# neither spins nor floods the log, it keeps descriptors free for its own work (a checked build's
# memory checks need one and report a sound object as corrupt without), connections that
# misbehave while it is full (answers in flight, resets, stalls) drop alone, and once
# connections close it serves again.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"

start_server fd "sqlite:$work/fd.sqlite" --threads 2
prlimit --pid "$server_pid" --nofile=64:64 || fail "cannot lower the server's open-file limit"
export SERVER_PID=$server_pid
timeout 120 python3 - <<'EOF' || fail "open-file limit"
import os, socket, struct, time, urllib.parse
from server_client import Client, check

url = urllib.parse.urlsplit(os.environ["SERVER_URL"])
pid = os.environ["SERVER_PID"]
err = os.path.join(os.environ["WORK"], "fd.err")


def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def log_lines():
    return sum(1 for _ in open(err))


def serves():
    status, answer = Client(timeout=5).call("GetTime", {}, ticket=False)
    return status == 401


def descriptors():
    return len(os.listdir(f"/proc/{pid}/fd"))


def connect():
    return socket.create_connection((url.hostname, url.port), timeout=5)


def reset(s):
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


HEALTH = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
CALL = b"POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"

# Connections that misbehave once the server is full; each is opened (and accepted) first.
# (name, what it sends before the limit, what it does at the limit)
hostile = [
    ("answers it never reads", HEALTH * 2000, lambda s: s.sendall(HEALTH * 200)),
    ("reset with answers in flight", HEALTH * 2000, reset),
    ("reset mid-request", CALL + b"Content-Length: 50\r\n\r\n{", reset),
    ("stalls mid-headers", b"POST /Client/GetTime HTTP/1.1\r\nHo", lambda s: None),
    ("body larger than allowed", CALL + b"Content-Length: 99999999\r\n\r\n",
     lambda s: s.sendall(b"x" * 65536)),
    ("half-closes after a request", HEALTH, lambda s: s.shutdown(socket.SHUT_WR)),
]

check(serves(), "the server does not serve before the limit")
opened = []
for name, first, _ in hostile:
    s = connect()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.setblocking(False)
    try:
        s.sendall(first)
    except BlockingIOError:
        pass
    opened.append(s)
time.sleep(0.3)
held = [connect() for _ in range(120)]
deadline = time.time() + 10
while "cannot accept" not in open(err).read() and time.time() < deadline:
    time.sleep(0.05)
check("cannot accept" in open(err).read(), "the server never reached its open-file limit")
time.sleep(0.3)
check(descriptors() <= 64 - 8, f"the server holds {descriptors()} of its 64 descriptors")
for (name, _, act), s in zip(hostile, opened):
    try:
        act(s)
    except OSError:
        pass  # the server may have dropped it already
time.sleep(0.5)
check(os.path.exists(f"/proc/{pid}"), "the server died at its open-file limit")
check(descriptors() <= 64 - 8, f"the server holds {descriptors()} of its 64 descriptors")
for s in opened:
    s.close()

cpu, lines = cpu_seconds(), log_lines()
time.sleep(2)
cpu, lines = cpu_seconds() - cpu, log_lines() - lines
check(cpu < 0.5, f"the server used {cpu:.2f} s of CPU in 2 s at its open-file limit")
check(log_lines() <= 3, f"the server logged {log_lines()} lines at its open-file limit")

# The last connection queued waits; once the others close it is served, and so is a new one.
last = held.pop()
for s in held:
    s.close()
last.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
check(last.recv(64).startswith(b"HTTP/1.1 200"), "a queued connection was not served")
last.close()
check(serves(), "the server does not serve again after the connections closed")
print(f"at the open-file limit: {cpu:.2f} s of CPU in 2 s, {log_lines()} log lines")
EOF
stop_server
echo "server_descriptors: all checks passed"
