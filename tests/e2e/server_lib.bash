# Shared by the server_*.sh end-to-end tests: finds dorvik-server next to the game, starts it
# on a free loopback port and stops it. Sourced, not run.
server_bin="$(dirname "$bin")/dorvik-server"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
export WORK="$work"
fail() { echo "FAIL: $*"; exit 1; }
# Whatever happens, no server outlives its test.
started_pids=()
trap 'for p in "${started_pids[@]}"; do kill -9 "$p" 2>/dev/null; done' EXIT
[ -x "$server_bin" ] || fail "no dorvik-server next to $bin"

# Under tests/e2e/cluster_e2e.sh (DORVIK_E2E_PG and DORVIK_E2E_REDIS set) every sqlite:PATH
# store a server is started on is a PostgreSQL database of its own instead (admin commands on
# it follow), and servers use the Redis. Other stores (the game's own) stay as they are.
e2e_served=" "
e2e_db() {
  local db=$1
  if [ -n "${DORVIK_E2E_PG:-}" ] && [[ $db == sqlite:* ]] && [[ $e2e_served == *" $db "* ]]; then
    local name
    name="e2e_$(printf '%s' "$db" | md5sum | cut -c1-16)"
    psql "$DORVIK_E2E_PG/postgres" -qAt -c "SELECT 1 FROM pg_database WHERE datname = '$name'" |
      grep -q 1 || psql "$DORVIK_E2E_PG/postgres" -q -c "CREATE DATABASE $name" > /dev/null
    db="$DORVIK_E2E_PG/$name"
  fi
  echo "$db"
}

# store_sql DB SQL: one statement on a store behind the server's back (SQLite or PostgreSQL).
store_sql() {
  local db
  db=$(e2e_db "$1")
  if [[ $db == postgresql://* ]]; then
    psql "$db" -q -c "$2" > /dev/null
  else
    python3 -c 'import sqlite3, sys; d = sqlite3.connect(sys.argv[1]); d.execute(sys.argv[2]); d.commit()' \
      "${db#sqlite:}" "$2"
  fi
}

# start_server NAME DB [FLAGS...]: sets server_pid and server_url; output in $work/NAME.out/.err
start_server() {
  local name=$1 db
  e2e_served+="$2 "
  db=$(e2e_db "$2")
  shift 2
  [ -n "${DORVIK_E2E_REDIS:-}" ] && set -- --redis "$DORVIK_E2E_REDIS" "$@"
  : > "$work/$name.out"
  "$server_bin" --listen 127.0.0.1:0 --db "$db" "$@" > "$work/$name.out" 2> "$work/$name.err" &
  server_pid=$!
  started_pids+=("$server_pid")
  local i
  for i in $(seq 300); do
    grep -q '^listening on ' "$work/$name.out" && break
    kill -0 "$server_pid" 2>/dev/null || fail "dorvik-server $name exited at start: $(cat "$work/$name.err")"
    sleep 0.05
  done
  server_url=$(sed -n 's/^listening on //p' "$work/$name.out")
  [ -n "$server_url" ] || fail "dorvik-server $name printed no listening line"
  [ "$(wc -l < "$work/$name.out")" -eq 1 ] || fail "dorvik-server $name printed more than one line"
  export SERVER_URL=$server_url
}

# stop_server: SIGTERM, then waits (bounded) and checks a clean exit.
stop_server() {
  kill -TERM "$server_pid"
  local i
  for i in $(seq 200); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$server_pid" 2>/dev/null && fail "dorvik-server did not stop on SIGTERM"
  wait "$server_pid"
  local rc=$?
  server_pid=
  [ $rc -eq 0 ] || fail "dorvik-server exited $rc on SIGTERM"
}

admin() {
  local args=() a
  while [ $# -gt 0 ]; do
    a=$1
    shift
    if [ "$a" = --db ] && [ $# -gt 0 ]; then
      args+=(--db "$(e2e_db "$1")")
      shift
    else
      args+=("$a")
    fi
  done
  "$server_bin" admin "${args[@]}"
}
