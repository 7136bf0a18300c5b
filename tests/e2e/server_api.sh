#!/usr/bin/env bash
# dorvik-server through real HTTP: health, ranks of three players, and a table of hostile
# requests that each get their documented error and change nothing.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"

start_server api "sqlite:$work/api.sqlite"
timeout 120 python3 - <<'EOF' || fail "API checks"
import json
from server_client import Client, check, TITLE

c = Client()
status, headers, body = c.raw("GET", "/healthz")
check(status == 200 and json.loads(body) == {"status": "ok", "title_id": TITLE},
      f"healthz: {status} {body}")
status, answer = c.call("LoginWithCustomID", {"TitleId": "NOPE", "CustomId": "x",
                                               "CreateAccount": True}, ticket=False)
check(answer.get("errorCode") == 1004, f"foreign title: {answer}")

# Three players on Coin: in order, 0-based positions, the around page centred on each.
players = [Client().login(f"rank-{i}") for i in range(3)]
for p, score in zip(players, (30, 10, 20)):
    p.ok("UpdatePlayerStatistics", {"Statistics": [{"StatisticName": "Coin", "Value": score}]})
# The best-score board takes no plain number (only runs the service flew again).
status, answer = players[0].call("UpdatePlayerStatistics",
                                 {"Statistics": [{"StatisticName": "TopScore", "Value": 5}]})
check(status == 400 and "submitRun" in json.dumps(answer), f"plain TopScore: {status} {answer}")
board = players[1].ok("GetLeaderboard", {"StatisticName": "Coin", "StartPosition": 0,
                                         "MaxResultsCount": 10})["Leaderboard"]
got = [(row["PlayFabId"], row["StatValue"], row["Position"]) for row in board]
want = [(players[0].id, 30, 0), (players[2].id, 20, 1), (players[1].id, 10, 2)]
check(got == want, f"Coin order: {got} != {want}")
around = players[1].ok("GetLeaderboardAroundPlayer", {"StatisticName": "Coin",
                                                      "MaxResultsCount": 3})["Leaderboard"]
check([r["Position"] for r in around] == [0, 1, 2] and around[2]["PlayFabId"] == players[1].id,
      f"around page: {around}")

# The hostile table. Alice and Bob each keep one key; Alice owns a name; WELCOME500 is a coupon
# of the fresh store's title content.
alice = Client().login("alice")
bob = Client().login("bob")
alice.ok("UpdateUserData", {"Data": {"k": "alice-value"}})
bob.ok("UpdateUserData", {"Data": {"k": "bob-value"}, "Permission": "Public"})
alice.ok("UpdateUserTitleDisplayName", {"DisplayName": "AliceOne"})


def state():
    def data(p):
        d = p.ok("GetUserData", {})["Data"]
        return {k: v["Value"] for k, v in d.items()}
    info = alice.ok("GetAccountInfo", {})["AccountInfo"]
    return data(alice), data(bob), info["TitleInfo"].get("DisplayName")


before = state()
big = b'{"Data":{"k":"' + b"x" * (1024 * 1024) + b'"}}'
cases = [
    # name, client, call, body (dict or raw bytes), extra: ticket / content type, status, code
    ("no ticket", alice, "UpdateUserData", {"Data": {"k": "no"}}, {"ticket": False}, 401, 1074),
    ("forged ticket", alice, "UpdateUserData", {"Data": {"k": "no"}},
     {"ticket": "0123456789ABCDEF-forged"}, 401, 1100),
    ("wrong content type", alice, "UpdateUserData", {"Data": {"k": "no"}},
     {"content_type": "text/plain"}, 400, 1144),
    ("malformed JSON", alice, "UpdateUserData", b'{"Data": {"k": "no"', {}, 400, 1000),
    ("not an object", alice, "UpdateUserData", b'["Data"]', {}, 400, 1000),
    ("member of the wrong type", alice, "UpdateUserData", {"Data": "k"}, {}, 400, 1000),
    ("oversized body", alice, "UpdateUserData", big, {}, 413, None),
    ("nested too deep", alice, "UpdateUserData", b'{"Data":' + b"[" * 70 + b"]" * 70 + b"}", {},
     400, 1000),
    ("11 keys", alice, "UpdateUserData", {"Data": {f"n{i}": "v" for i in range(11)}}, {}, 400,
     1147),
    ("129-character key", alice, "UpdateUserData", {"Data": {"k" * 129: "v"}}, {}, 400, 1145),
    ("300,001-byte value", alice, "UpdateUserData", {"Data": {"k": "v" * 300001}}, {}, 400, 1146),
    ("2-character name", alice, "UpdateUserTitleDisplayName", {"DisplayName": "ab"}, {}, 400,
     1000),
    ("26-character name", alice, "UpdateUserTitleDisplayName", {"DisplayName": "n" * 26}, {},
     400, 1000),
    ("taken name", bob, "UpdateUserTitleDisplayName", {"DisplayName": "AliceOne"}, {}, 400, 1058),
    ("unknown call", alice, "DeleteEverything", {}, {}, 404, 1131),
    ("unknown coupon", alice, "RedeemCoupon", {"CouponCode": "NO-SUCH-CODE"}, {}, 400, 1016),
]
for name, who, call, body, extra, status, code in cases:
    kwargs = {}
    if "ticket" in extra:
        kwargs["ticket"] = extra["ticket"]
    if "content_type" in extra:
        kwargs["content_type"] = extra["content_type"]
    if isinstance(body, bytes):
        kwargs["raw_body"] = body
    got_status, answer = who.call(call, body if isinstance(body, dict) else None, **kwargs)
    check(got_status == status and answer.get("code") == status,
          f"{name}: HTTP {got_status} {str(answer)[:300]}, wanted {status}")
    if code is not None:
        check(answer.get("errorCode") == code, f"{name}: error {answer}, wanted {code}")
        check(isinstance(answer.get("error"), str) and isinstance(answer.get("errorMessage"), str),
              f"{name}: no error name or message: {answer}")
check(state() == before, f"a hostile request changed something: {state()} != {before}")

# Another player's id in a write acts for the ticket's own player or is refused; Bob's data
# never changes, and another player's private data is never shown.
status, answer = alice.call("UpdateUserData", {"PlayFabId": bob.id, "Data": {"k": "hijack"}})
check(state()[1] == before[1], f"a write reached another player's data: {state()}")
shown = alice.ok("GetUserData", {"PlayFabId": bob.id})["Data"]
check(shown.get("k", {}).get("Value") == "bob-value", f"bob's public key not shown: {shown}")
bob.ok("UpdateUserData", {"Data": {"secret": "s"}})
shown = alice.ok("GetUserData", {"PlayFabId": bob.id})["Data"]
check("secret" not in shown, f"another player's private key shown: {shown}")

# A coupon redeems once per player.
coupons = alice.ok("GetTitleData", {"Keys": ["Coupon"]})
first_status, first = alice.call("RedeemCoupon", {"CouponCode": "WELCOME500"})
check(first_status == 200 and first["data"]["GrantedItems"], f"first redemption: {first}")
second_status, second = alice.call("RedeemCoupon", {"CouponCode": "WELCOME500"})
check(second_status == 400 and second.get("errorCode") == 1226, f"second redemption: {second}")

# Logs never carry tickets, custom ids or data values.
import os
log = open(os.path.join(os.environ["WORK"], "api.err")).read()
for secret in (alice.ticket, bob.ticket, "alice-value", "bob-value", "rank-0"):
    check(secret not in log, "a secret reached the log")
open(os.path.join(os.environ["WORK"], "alice.ticket"), "w").write(alice.ticket)
print("api checks passed")
EOF

# Chunked framing through raw sockets: a trailer field of 64 KB and chunk extensions without
# end are answered 4xx (or the connection closed), the server stays up, and its memory stays
# bounded while three clients stream extensions at once.
export SERVER_PID=$server_pid
timeout 120 python3 - <<'EOF' || fail "chunked framing"
import os, socket, threading, time, urllib.parse
from server_client import Client, check

url = urllib.parse.urlsplit(os.environ["SERVER_URL"])
pid = os.environ["SERVER_PID"]
head = (b"POST /Client/GetTime HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        b"Transfer-Encoding: chunked\r\n\r\n")


def rss_kb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def send(pieces):
    """Sends until done or refused; answers the status line's code, or None when closed."""
    s = socket.create_connection((url.hostname, url.port), timeout=10)
    try:
        for piece in pieces:
            s.sendall(piece)
    except (BrokenPipeError, ConnectionResetError):
        pass
    answer = b""
    try:
        while b"\r\n" not in answer:
            got = s.recv(4096)
            if not got:
                break
            answer += got
    except (ConnectionResetError, socket.timeout):
        pass
    s.close()
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def alive(name):
    status, answer = Client().call("GetTime", {}, ticket=False)
    check(status == 401, f"{name}: the server does not serve on: {status} {answer}")


status = send([head + b"2\r\n{}\r\n0\r\nX-Trailer: " + b"t" * 65536 + b"\r\n\r\n"])
check(status is None or 400 <= status < 500, f"64 KB trailer: {status}")
alive("64 KB trailer")

before = rss_kb()
peak = [before]
statuses = []


def extension():
    statuses.append(send([head + b"2;e="] + [b"e" * (1 << 20)] * 48))


senders = [threading.Thread(target=extension) for _ in range(3)]
for t in senders:
    t.start()
while any(t.is_alive() for t in senders):
    peak[0] = max(peak[0], rss_kb())
    time.sleep(0.01)
check(all(s is None or 400 <= s < 500 for s in statuses), f"long extensions: {statuses}")
grown_mb = (peak[0] - before) / 1024
check(grown_mb < 24, f"three long chunk extensions grew the server by {grown_mb:.0f} MB")
alive("long extensions")
print(f"chunked framing refused; the server grew by {grown_mb:.1f} MB")
EOF
stop_server

# An expired ticket: the store's copy is aged while the server is down (a running server
# keeps tickets it has seen in memory), then the ticket is refused and writes nothing.
store_sql "sqlite:$work/api.sqlite" "UPDATE tickets SET expires = 1" || fail "could not age the tickets"
start_server api2 "sqlite:$work/api.sqlite"
timeout 60 python3 - <<'EOF' || fail "expired ticket"
import os
from server_client import Client, check
ticket = open(os.path.join(os.environ["WORK"], "alice.ticket")).read()
c = Client()
status, answer = c.call("UpdateUserData", {"Data": {"k": "late"}}, ticket=ticket)
check(status == 401 and answer.get("errorCode") == 1153, f"expired ticket: {status} {answer}")
alice = Client().login("alice")
value = alice.ok("GetUserData", {"Keys": ["k"]})["Data"]["k"]["Value"]
check(value != "late", "an expired ticket wrote")
EOF
stop_server
echo "server_api: all checks passed"
