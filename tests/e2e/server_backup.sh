#!/usr/bin/env bash
# Backup and restore of a SQLite store: a backup made during a burst of writes holds every
# write acknowledged before it began, is one file, opens and serves; restore is refused while a
# server has the store open and for a file that is not a whole store, and puts the copy back.
set -u
bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/server_lib.bash"
db="sqlite:$work/live.sqlite"

start_server live "$db" --no-throttle
# Writers: each player sets its key "n" to 1, 2, 3, ... and notes when each write was answered.
timeout 60 python3 - "$work" <<'PY' &
import sys, threading, time
from server_client import Client, check
work = sys.argv[1]
lines, lock = [], threading.Lock()
def writer(k):
    c = Client().login(f"backup-writer-{k}")
    end = time.time() + 3.0
    n = 0
    while time.time() < end:
        n += 1
        c.ok("UpdateUserData", {"Data": {"n": str(n)}})
        with lock:
            lines.append(f"backup-writer-{k} {n} {time.time():.6f}\n")
threads = [threading.Thread(target=writer, args=(k,)) for k in range(4)]
for t in threads: t.start()
for t in threads: t.join()
open(f"{work}/acks.txt", "w").writelines(lines)
PY
writers=$!
sleep 1.2
python3 -c 'import time; print(f"{time.time():.6f}")' > "$work/backup_began"
out=$(admin --db "$db" backup --to "$work/copy.sqlite" 2>&1) || fail "backup during writes failed: $out"
echo "$out" | grep -q "written to $work/copy.sqlite" || fail "backup says: $out"
wait $writers || fail "the writers failed"
[ -s "$work/copy.sqlite" ] && [ ! -e "$work/copy.sqlite-wal" ] && [ ! -e "$work/copy.sqlite.tmp" ] \
  || fail "the backup is not one whole file"

# Restore is refused while the server has the store open, and for a file that is no store.
out=$(admin --db "$db" restore --from "$work/copy.sqlite" 2>&1) && fail "restore into a running store: $out"
echo "$out" | grep -q "in use" || fail "restore into a running store does not say so: $out"
head -c 8192 /dev/urandom > "$work/junk.sqlite"
out=$(admin --db "sqlite:$work/other.sqlite" restore --from "$work/junk.sqlite" 2>&1) && fail "junk restored: $out"
out=$(admin --db "$db" backup --to "$work/x" extra 2>&1)
[ $? -eq 2 ] || fail "a bad backup line is not exit 2: $out"
out=$(admin --db "postgresql://u@127.0.0.1:1/db" backup --to "$work/x" 2>&1)
[ $? -eq 2 ] || fail "a PostgreSQL backup is not exit 2: $out"
echo "$out" | grep -q "pg_dump" || fail "a PostgreSQL backup does not point at pg_dump: $out"
stop_server

# Back into the (stopped) live store, which has writes made after the backup: they go.
out=$(admin --db "$db" restore --from "$work/copy.sqlite" 2>&1) || fail "restore failed: $out"
start_server restored "$db"
timeout 60 python3 - "$work" <<'PY' || fail "the restored store lacks acknowledged writes"
import sys
from server_client import Client, check
work = sys.argv[1]
began = float(open(f"{work}/backup_began").read())
acked_before, last = {}, {}
for line in open(f"{work}/acks.txt"):
    player, n, at = line.split()
    n = int(n)
    last[player] = max(last.get(player, 0), n)
    if float(at) < began:
        acked_before[player] = max(acked_before.get(player, 0), n)
check(len(acked_before) == 4 and min(acked_before.values()) > 0, f"no writes before the backup: {acked_before}")
undone = 0
for player, before in acked_before.items():
    c = Client().login(player, create=False)
    n = int(c.ok("GetUserData", {})["Data"]["n"]["Value"])
    check(n >= before, f"{player}: the copy has n={n}, {before} was acknowledged before the backup")
    undone += n < last[player]
check(undone > 0, "no write after the backup was undone: the restore did not replace the store")
PY
stop_server
echo "server_backup: ok"
