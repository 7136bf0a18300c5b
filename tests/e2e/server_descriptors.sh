#!/usr/bin/env bash
# dorvik-server at its open-file limit: connections past it wait in the queue while the acceptor
# neither spins nor floods the log, and once connections close it serves again.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"

start_server fd "sqlite:$work/fd.sqlite" --threads 2
prlimit --pid "$server_pid" --nofile=64:64 || fail "cannot lower the server's open-file limit"
export SERVER_PID=$server_pid
timeout 120 python3 - <<'EOF' || fail "open-file limit"
import os, socket, time, urllib.parse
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


check(serves(), "the server does not serve before the limit")
held = [socket.create_connection((url.hostname, url.port), timeout=5) for _ in range(120)]
deadline = time.time() + 10
while "cannot accept" not in open(err).read() and time.time() < deadline:
    time.sleep(0.05)
check("cannot accept" in open(err).read(), "the server never reached its open-file limit")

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
