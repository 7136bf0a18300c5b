#!/usr/bin/env bash
# The operator's commands: each verb on a store, bad arguments exit 2 naming the problem, an
# unopenable store exits 1, and changes reach a running server within seconds, no restart.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/admin.sqlite"

# expect_exit CODE WORD CMD...: the command exits CODE and its output names WORD.
expect_exit() {
  local code=$1 word=$2
  shift 2
  local out rc
  out=$("$@" 2>&1); rc=$?
  [ $rc -eq "$code" ] || fail "'$*' exited $rc, wanted $code: $out"
  echo "$out" | grep -qF -- "$word" || fail "'$*' does not name '$word': $out"
}

start_server admin "$db"

# Verbs on the running server's store, then visible to it.
expect_exit 0 "Greeting set" admin --db "$db" title-data set Greeting "hello players"
printf '{"list":[]}' > "$work/cpi.json"
expect_exit 0 "CPI set" admin --db "$db" title-data set CPI @"$work/cpi.json"
expect_exit 0 "hello players" admin --db "$db" title-data get Greeting
expect_exit 0 '"Greeting"' admin --db "$db" title-data get
expect_exit 0 "added" admin --db "$db" news add "Big update" "New characters"
expect_exit 0 "Big update" admin --db "$db" news list
expect_exit 0 "grants gem_10" admin --db "$db" coupon add SPRING gem_10
expect_exit 0 "SPRING" admin --db "$db" coupon list
printf 'PNG-BYTES' > "$work/icon.png"
expect_exit 0 "icons/app.png set" admin --db "$db" content set icons/app.png "$work/icon.png"

timeout 60 python3 - <<'EOF' || fail "admin changes did not reach the running server"
import time
from server_client import Client, check
c = Client().login("operator-watch")
deadline = time.time() + 10
while True:
    data = c.ok("GetTitleData", {"Keys": ["Greeting", "CPI"]})["Data"]
    news = [n["Title"] for n in c.ok("GetTitleNews", {"Count": 10})["News"]]
    status, answer = c.call("RedeemCoupon", {"CouponCode": "SPRING"})
    if data.get("Greeting") == "hello players" and "Big update" in news and status == 200:
        break
    check(time.time() < deadline, f"still {data} {news} {answer} after 10 s")
    time.sleep(0.25)
status, headers, body = c.raw("GET", "/content/icons/app.png")
check(status == 200 and body == b"PNG-BYTES" and headers["content-type"] == "image/png",
      f"content: {status} {headers} {body[:40]}")
url = c.ok("GetContentDownloadUrl", {"Key": "icons/app.png"})["URL"]
check(url.endswith("/content/icons/app.png"), f"download address: {url}")
EOF
player=$(timeout 30 python3 -c 'from server_client import Client; print(Client().login("operator-watch").id)')
[ -n "$player" ] || fail "no player id"

expect_exit 0 "$player banned" admin --db "$db" ban "$player"
expect_exit 0 "already banned" admin --db "$db" ban "$player"
expect_exit 0 "BanList" admin --db "$db" title-data get
expect_exit 0 "\"PlayFabId\": \"$player\"" admin --db "$db" player show "$player"
expect_exit 0 "unbanned" admin --db "$db" unban "$player"

# Read-only data: the operator writes it, the player reads it at once and cannot change it.
expect_exit 0 "Rank of $player set" admin --db "$db" read-only-data set "$player" Rank gold --public
expect_exit 0 '"Rank"' admin --db "$db" player show "$player"
timeout 30 python3 - <<'EOF' || fail "read-only data as the player sees it"
from server_client import Client, check
c = Client().login("operator-watch")
c.ok("UpdateUserData", {"Data": {"Rank": "diamond"}, "Permission": "Public"})
data = c.ok("GetUserReadOnlyData", {"Keys": ["Rank"]})["Data"]
check(data.get("Rank", {}).get("Value") == "gold" and data["Rank"]["Permission"] == "Public",
      f"read-only data: {data}")
EOF
expect_exit 0 "Rank of $player removed" admin --db "$db" read-only-data remove "$player" Rank
expect_exit 1 "not set" admin --db "$db" read-only-data remove "$player" Rank
expect_exit 1 "no player 0000000000000001" admin --db "$db" read-only-data set 0000000000000001 K v
expect_exit 2 "not a player id" admin --db "$db" read-only-data set nobody K v
expect_exit 2 "128 characters" admin --db "$db" read-only-data set "$player" "$(printf '%0129d' 0)" v
expect_exit 2 "usage: read-only-data set" admin --db "$db" read-only-data set "$player" K
expect_exit 0 "title data Greeting removed" admin --db "$db" title-data remove Greeting
expect_exit 1 "Greeting" admin --db "$db" title-data get Greeting
expect_exit 0 "exported" admin --db "$db" export "$work/title.json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d' "$work/title.json" \
  || fail "export is not a JSON object"
expect_exit 0 "imported" admin --db "$db" import "$work/title.json"

# Leaderboard and players, then news removal by its id.
timeout 30 python3 - <<'EOF' || fail "scores for the leaderboard verb"
from server_client import Client
for i, score in enumerate((7, 9)):
    Client().login(f"lb-{i}").ok("UpdatePlayerStatistics",
                                 {"Statistics": [{"StatisticName": "TopScore", "Value": score}]})
EOF
out=$(admin --db "$db" leaderboard TopScore --top 2) || fail "leaderboard verb: $out"
[ "$(echo "$out" | head -1 | cut -f1,3)" = "$(printf '0\t9')" ] || fail "leaderboard first row: $out"
news_id=$(admin --db "$db" news list | head -1 | cut -f1)
expect_exit 0 "removed" admin --db "$db" news remove "$news_id"
expect_exit 1 "$news_id" admin --db "$db" news remove "$news_id"

# Bad arguments: exit 2, naming the problem.
expect_exit 2 "--db" admin title-data get
expect_exit 2 "frobnicate" admin --db "$db" frobnicate
expect_exit 2 "usage: title-data set" admin --db "$db" title-data set OnlyKey
expect_exit 2 "not-an-id" admin --db "$db" ban not-an-id
expect_exit 2 "--top" admin --db "$db" leaderboard TopScore --top zero
expect_exit 2 "$work/missing.bin" admin --db "$db" content set icons/x.png "$work/missing.bin"
expect_exit 2 "../x" admin --db "$db" content set ../x "$work/icon.png"
printf '{"TitleData": ' > "$work/broken.json"
expect_exit 2 "" admin --db "$db" import "$work/broken.json"
head -c 1048577 /dev/zero | tr '\0' 'x' > "$work/big.txt"
expect_exit 2 "1048576" admin --db "$db" title-data set Big @"$work/big.txt"
head -c 1048576 /dev/zero | tr '\0' 'x' > "$work/megabyte.txt"
expect_exit 0 "(1048576 bytes)" admin --db "$db" title-data set Megabyte @"$work/megabyte.txt"
# Only regular files are read: a directory is no empty value, a FIFO would wait for a writer for
# ever and a device would never end.
mkdir -p "$work/folder"
mkfifo "$work/fifo"
for file in "$work/folder" "$work/fifo" /dev/zero; do
  expect_exit 2 "not a regular file" timeout 20 "$server_bin" admin --db "$(e2e_db "$db")" \
    title-data set FromFile @"$file"
  expect_exit 2 "not a regular file" timeout 20 "$server_bin" admin --db "$(e2e_db "$db")" \
    content set icons/from-file.png "$file"
done
expect_exit 1 "FromFile" admin --db "$db" title-data get FromFile
python3 -c 'import sys; open(sys.argv[1], "w").write("{\"title_data\": {\"k\": " + "[" * 200000 + "]" * 200000 + "}}")' \
  "$work/deep.json"
expect_exit 2 "64 levels" admin --db "$db" import "$work/deep.json"
stop_server

# The embedded service's store is a store like any other: the game makes it, the operator
# finds the game's player in it and edits its title data.
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout 60 "$bin" --headless --seed 1 --quit-after 3 \
  --data-dir "$work/game" --trace "$work/game.jsonl" > "$work/game.log" 2>&1 || fail "the game exited $?"
game_id=$(sed -n 's/.*"ev":"login","ok":true,"id":"\([0-9A-F]*\)".*/\1/p' "$work/game.jsonl" | head -1)
[ -n "$game_id" ] || fail "the game did not log in to its embedded service"
expect_exit 0 "\"PlayFabId\": \"$game_id\"" admin --db "sqlite:$work/game/backend.sqlite" player show "$game_id"
expect_exit 0 "Motd set" admin --db "sqlite:$work/game/backend.sqlite" title-data set Motd hi

# A store that cannot be opened: a clear message and exit 1, for the server and the operator.
printf 'this is not a database, just text that goes on for a while ........' > "$work/junk.sqlite"
# A schema version no program writes (below 0) is a damaged store, never an index to migrate by.
python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute("PRAGMA user_version = -1")' \
  "$work/negative.sqlite"
expect_exit 1 "damaged" admin --db "sqlite:$work/negative.sqlite" news list
for bad in "sqlite:$work/no/such/dir/x.sqlite" "sqlite:$work/junk.sqlite" "sqlite:$work/negative.sqlite"; do
  out=$(timeout 20 "$server_bin" --listen 127.0.0.1:0 --db "$bad" 2>&1); rc=$?
  [ $rc -eq 1 ] || fail "server on $bad exited $rc: $out"
  echo "$out" | grep -q "cannot open the store" || fail "unclear message for $bad: $out"
  echo "$out" | grep -q "^listening" && fail "server on $bad claimed to listen"
  expect_exit 1 "cannot open the store" admin --db "$bad" news list
done
out=$(timeout 20 "$server_bin" --listen nowhere 2>&1); rc=$?
[ $rc -eq 2 ] || fail "--listen nowhere exited $rc: $out"
out=$(timeout 20 "$server_bin" --bogus 2>&1); rc=$?
[ $rc -eq 2 ] && echo "$out" | grep -q -- "--bogus" || fail "--bogus: $rc $out"
echo "server_admin: all checks passed"
