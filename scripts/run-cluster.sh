#!/usr/bin/env bash
# The whole scale-out shape on loopback, thrown away afterwards: a PostgreSQL cluster in a
# temporary directory, N quorvix_server processes on it, and nginx in front of them.
#
#   scripts/run-cluster.sh N                  # runs until Ctrl-C, printing the front address
#   scripts/run-cluster.sh N -- COMMAND ...   # runs COMMAND against it, then tears it down
#
# COMMAND sees QV_FRONT (http://127.0.0.1:PORT, nginx), QV_SERVERS (the servers' addresses,
# space-separated), QV_SERVER_PIDS, QV_PG_URL (the database, for psql or seeding) and
# QV_CLUSTER_DIR (logs, nginx's static root www/). Its exit status is the script's.
#
# Settings: BUILD (build/release), FRONT_PORT (0: a free one), BOTS (6), SERVER_THREADS (2),
# SERVER_WORKERS (16), DB_POOL (16 connections per process), PG_SHARED_BUFFERS (256MB),
# PG_MAX_CONNECTIONS (200), NGINX_WORKERS (4), SERVER_ARGS (more server options), PG_URL
# (an existing database instead of a throwaway one), KEEP=1 keeps the directory. PostgreSQL refuses to run as root: as root, the cluster belongs to
# the `postgres` account.
set -euo pipefail

n="${1:-}"
[[ "$n" =~ ^[1-9][0-9]*$ ]] || { sed -n '2,18p' "$0" >&2; exit 2; }
shift
[ "${1:-}" = "--" ] && shift

root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD:-$root/build/release}"
server="$BUILD/Server/quorvix_server"
[ -x "$server" ] || { echo "no $server: cmake --build $BUILD --target quorvix_server" >&2; exit 1; }
pgbin=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) /usr/local/bin /usr/bin; do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { pgbin="$d"; break; }
done
[ -n "$pgbin" ] || [ -n "${PG_URL:-}" ] || { echo "no initdb / pg_ctl (scripts/install-deps.sh installs postgresql)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "no nginx (scripts/install-deps.sh)" >&2; exit 1; }

BOTS="${BOTS:-6}"
SERVER_THREADS="${SERVER_THREADS:-2}"
SERVER_WORKERS="${SERVER_WORKERS:-16}"
DB_POOL="${DB_POOL:-16}"
PG_SHARED_BUFFERS="${PG_SHARED_BUFFERS:-256MB}"
PG_MAX_CONNECTIONS="${PG_MAX_CONNECTIONS:-200}"
NGINX_WORKERS="${NGINX_WORKERS:-4}"
# Every process's pool together must stay below max_connections (less the reserved slots
# and a few for psql): past that, raise max_connections (a pooler in between must run in
# session mode, docs/server.md, so it saves only idle processes' connections).
if [ -z "${PG_URL:-}" ] && [ $((n * DB_POOL + 10)) -gt "$PG_MAX_CONNECTIONS" ]; then
  echo "$n processes x $DB_POOL connections exceed max_connections $PG_MAX_CONNECTIONS: lower DB_POOL" >&2
  exit 2
fi

work="$(mktemp -d /tmp/qvcluster.XXXXXX)"
chmod 755 "$work"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  as_pg=(runuser -u postgres --)
  mkdir -p "$work/pg"
  chown postgres: "$work/pg"
else
  mkdir -p "$work/pg"
fi
chmod 700 "$work/pg"

pids=()
nginx_pid=""
pg_started=0
cleanup() {
  set +e  # everything is tried, whatever failed before
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "$nginx_pid" ] && { kill -TERM "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; }
  [ "$pg_started" = 1 ] && "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w -s stop >/dev/null 2>&1 || true
  if [ "${KEEP:-0}" = 1 ]; then echo "cluster directory kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A port nothing listens on and this script has not handed out yet (sets port).
used=" "
free_port() {
  for p in $(shuf -i 20000-39999 -n 200); do
    case "$used" in *" $p "*) continue ;; esac
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then used="$used$p "; port="$p"; return; fi
  done
  echo "no free port" >&2; exit 1
}

wait_http() {
  for _ in $(seq 1 400); do
    curl -fsS --max-time 1 "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

#--------------------------------------------------------------------------------------------
if [ -n "${PG_URL:-}" ]; then
  pg_url="$PG_URL"
else
free_port; pgport="$port"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/pg/data" -A trust -U postgres -E UTF8 --no-locale --no-sync >"$work/pg/initdb.log" 2>&1 ||
  { cat "$work/pg/initdb.log" >&2; exit 1; }
cat >>"$work/pg/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $pgport
unix_socket_directories = '$work/pg'
max_connections = $PG_MAX_CONNECTIONS
shared_buffers = '$PG_SHARED_BUFFERS'
fsync = on
synchronous_commit = on
EOF
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/postgres.log" -w -s start ||
  { cat "$work/pg/postgres.log" >&2; exit 1; }
pg_started=1
pg_url="postgresql://postgres@127.0.0.1:$pgport/postgres"
fi

front="${FRONT_PORT:-0}"
[ "$front" = 0 ] && { free_port; front="$port"; }
servers=()
for i in $(seq 1 "$n"); do
  free_port
  # Behind nginx every client has nginx's address, so the limits kept per peer address
  # (connections, queued requests, sign-ins) would hold all clients together: they are
  # lifted. The limits per account (submitchallenge, pokes, friend lookups, rankings) stay.
  # shellcheck disable=SC2086
  "$server" --listen "127.0.0.1:$port" --db "$pg_url" --db-pool "$DB_POOL" --resources "$root/build/Resources" \
    --public-base "http://127.0.0.1:$front" --bots "$BOTS" --threads "$SERVER_THREADS" --workers "$SERVER_WORKERS" \
    --max-connections-per-address 1000000 --max-queued-per-address 0 --signin-rate 0 \
    ${SERVER_ARGS:-} >"$work/server$i.log" 2>&1 &
  pids+=($!)
  # One at a time: the first migrates the new database.
  wait_http "http://127.0.0.1:$port/healthz" || { echo "server $i did not start:" >&2; cat "$work/server$i.log" >&2; exit 1; }
  servers+=("127.0.0.1:$port")
done

mkdir -p "$work/nginx" "$work/www"
{
  echo "worker_processes $NGINX_WORKERS;"
  echo "pid $work/nginx/nginx.pid;"
  echo "error_log $work/nginx/error.log;"
  echo "events { worker_connections 8192; }"
  echo "http {"
  echo "  access_log off;"
  echo "  keepalive_requests 1000000;"
  echo "  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;"
  echo "  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;"
  echo "  upstream quorvix {"
  for s in "${servers[@]}"; do echo "    server $s max_fails=0;"; done
  echo "    keepalive 128;"
  echo "  }"
  echo "  server {"
  echo "    listen 127.0.0.1:$front;"
  echo "    location /static/ { root $work/www; default_type application/json; }"
  # Every request reaches the servers from nginx's loopback address, which they trust with
  # /metrics, and the push sandbox is for tests: neither is offered outside. The metrics
  # stay readable on each server's own address.
  echo "    location = /metrics { deny all; }"
  echo "    location /sandbox/ { deny all; }"
  echo "    location / {"
  echo "      proxy_pass http://quorvix;"
  echo "      proxy_http_version 1.1;"
  echo "      proxy_set_header Connection \"\";"
  echo "      proxy_set_header Host \$host;"
  # A process that cannot be reached (refused or reset): the request goes to the next one.
  # Never on a time-out: several GET requests write (a guest sign-in, a sign-out, discarding
  # or opening a game, a poke), and one that timed out may still be writing on the first
  # process. (An error reading the answer's header is retried too, so a process that dies
  # after writing and before answering can still see such a GET sent on.)
  echo "      proxy_next_upstream error;"
  echo "    }"
  echo "  }"
  echo "}"
} >"$work/nginx/nginx.conf"
mkdir -p "$work/www/static"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g "daemon off;" 2>>"$work/nginx/error.log" &
nginx_pid=$!
wait_http "http://127.0.0.1:$front/healthz" || { echo "nginx did not start:" >&2; cat "$work/nginx/error.log" >&2; exit 1; }

export QV_FRONT="http://127.0.0.1:$front"
export QV_SERVERS="${servers[*]}"
export QV_SERVER_PIDS="${pids[*]}"
export QV_PG_URL="$pg_url"
export QV_CLUSTER_DIR="$work"
echo "cluster: $n server processes ($QV_SERVERS) on $pg_url, nginx at $QV_FRONT" >&2
if [ $# -gt 0 ]; then
  set +e
  "$@"
  status=$?
  set -e
  exit "$status"
fi
echo "Ctrl-C stops it" >&2
wait "$nginx_pid"
