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

# start_server NAME DB [FLAGS...]: sets server_pid and server_url; output in $work/NAME.out/.err
start_server() {
  local name=$1 db=$2
  shift 2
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

admin() { "$server_bin" admin "$@"; }
