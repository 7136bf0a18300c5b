# A throwaway PostgreSQL cluster and Redis on loopback, in a temporary folder, for development
# (scripts/dev-cluster.sh) and the cluster tests. Sourced, not run. Everything it starts is
# stopped by cluster_stop (call it from an EXIT trap).

cluster_pg_bin() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && echo "$d"
}

# Empty when both are there, else what is missing (the caller decides whether to skip).
cluster_missing() {
  local missing=""
  [ -n "$(cluster_pg_bin)" ] || missing="PostgreSQL server programs (postgresql)"
  command -v redis-server > /dev/null || missing="${missing:+$missing, }redis-server"
  command -v psql > /dev/null || missing="${missing:+$missing, }psql"
  echo "$missing"
}

cluster_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# CLUSTER_CPUS (a taskset CPU list, e.g. 12-14): PostgreSQL and Redis run only there, so a
# benchmark can keep them off the CPUs of the servers and of the load.
cluster_pinned() {
  if [ -n "${CLUSTER_CPUS:-}" ]; then taskset -c "$CLUSTER_CPUS" "$@"; else "$@"; fi
}

# The server refuses to run as root: then it runs as the postgres user.
cluster_as_pg() {
  if [ "$(id -u)" -eq 0 ]; then cluster_pinned runuser -u postgres -- "$@"; else cluster_pinned "$@"; fi
}

# cluster_start [EXTRA_POSTGRES_OPTIONS]: sets CLUSTER_DIR, PG_URL (postgresql://dorvik@HOST:PORT,
# without a database), REDIS_URL.
cluster_start() {
  local extra=${1:-}
  CLUSTER_DIR=$(mktemp -d /tmp/dorvik_cluster.XXXXXX)
  chmod 755 "$CLUSTER_DIR"
  mkdir -p "$CLUSTER_DIR/pg" "$CLUSTER_DIR/redis"
  [ "$(id -u)" -eq 0 ] && chown postgres "$CLUSTER_DIR/pg"
  local bin pg_port
  bin=$(cluster_pg_bin)
  cluster_as_pg "$bin/initdb" -D "$CLUSTER_DIR/pg/data" -A trust -U dorvik -E UTF8 --no-sync \
    > "$CLUSTER_DIR/pg/initdb.log" 2>&1 || { echo "initdb failed: $CLUSTER_DIR/pg/initdb.log"; return 1; }
  # A free port can be taken by someone else before the server binds it: then another one.
  local attempt started=""
  for attempt in 1 2 3; do
    pg_port=$(cluster_free_port)
    if cluster_as_pg "$bin/pg_ctl" -D "$CLUSTER_DIR/pg/data" -l "$CLUSTER_DIR/pg/log" -w -t 60 \
      -o "-p $pg_port -k $CLUSTER_DIR/pg -c listen_addresses=127.0.0.1 -c max_connections=400 $extra" \
      start > /dev/null; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || { echo "PostgreSQL did not start: $CLUSTER_DIR/pg/log"; return 1; }
  PG_URL="postgresql://dorvik@127.0.0.1:$pg_port"
  for attempt in 1 2 3; do
    CLUSTER_REDIS_PORT=$(cluster_free_port)
    cluster_redis_start && break
    CLUSTER_REDIS_PORT=
  done
  [ -n "$CLUSTER_REDIS_PORT" ] || { echo "Redis did not start: $CLUSTER_DIR/redis/log"; return 1; }
  REDIS_URL="redis://127.0.0.1:$CLUSTER_REDIS_PORT"
  export PG_URL REDIS_URL CLUSTER_DIR CLUSTER_REDIS_PORT
}

# cluster_createdb NAME: prints the database's URL.
cluster_createdb() {
  psql "$PG_URL/postgres" -qAt -c "CREATE DATABASE $1" > /dev/null || return 1
  echo "$PG_URL/$1"
}

cluster_redis_stop() {
  local pid
  pid=$(cat "$CLUSTER_DIR/redis/pid" 2> /dev/null) || return 0
  kill -9 "$pid" 2> /dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
  rm -f "$CLUSTER_DIR/redis/pid"
}

# Starts Redis (again) on CLUSTER_REDIS_PORT, empty (it keeps nothing on disk).
cluster_redis_start() {
  cluster_pinned redis-server --port "$CLUSTER_REDIS_PORT" --bind 127.0.0.1 --save "" --appendonly no \
    --dir "$CLUSTER_DIR/redis" --daemonize yes --pidfile "$CLUSTER_DIR/redis/pid" \
    --logfile "$CLUSTER_DIR/redis/log" || return 1
  for _ in $(seq 100); do
    redis-cli -p "$CLUSTER_REDIS_PORT" ping > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  cluster_redis_stop
  return 1
}

cluster_stop() {
  [ -n "${CLUSTER_DIR:-}" ] && [ -d "$CLUSTER_DIR" ] || return 0
  cluster_redis_stop
  [ -d "$CLUSTER_DIR/pg/data" ] &&
    cluster_as_pg "$(cluster_pg_bin)/pg_ctl" -D "$CLUSTER_DIR/pg/data" -m immediate stop > /dev/null 2>&1
  rm -rf "$CLUSTER_DIR"
  CLUSTER_DIR=
}
