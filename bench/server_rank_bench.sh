#!/usr/bin/env bash
# Multiplayer rankings at 1,000,000 players on both backends, side by side with nginx in
# one run on loopback (wrk): the daily and the monthly ranking (ten rows and the caller's
# own, a player in the middle of the ranking), every player with wins on one of the last 30
# days. Budgets: the monthly ranking costs at most 2 x the daily one (requests per second),
# and it answers at least 0.05 x nginx's requests per second for a file of the same size.
#
#   bench/server_rank_bench.sh [BUILD_DIR]      (default build/release; needs quorvix_server)
#
# Settings: PLAYERS (1000000), WRK_THREADS (4), WRK_CONNECTIONS (64), DURATION (10s),
# SERVER_THREADS (4), SERVER_WORKERS (32, also the pool), COSTLY_WORKERS (the server's own default:
# 2 on SQLite, half the pool on PostgreSQL), KEEP=1 keeps the directory.
set -euo pipefail

build="$(cd "${1:-build/release}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/support/bench.sh"
server="$build/Server/quorvix_server"
[ -x "$server" ] || { echo "no $server" >&2; exit 1; }
PLAYERS="${PLAYERS:-1000000}"
SERVER_THREADS="${SERVER_THREADS:-4}"
SERVER_WORKERS="${SERVER_WORKERS:-32}"
pgbin="$(pg_bindir)"

work="$(mktemp -d /tmp/qvrankbench.XXXXXX)"
chmod 755 "$work"
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)
server_pid=""; nginx_pid=""; pg_started=0
cleanup() {
  set +e  # everything is tried, whatever failed before
  [ -n "$server_pid" ] && { kill -TERM "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true; }
  stop_static_nginx
  [ "$pg_started" = 1 ] && "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w -s stop >/dev/null 2>&1 || true
  if [ "${KEEP:-0}" = 1 ]; then echo "work directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
start_server() {  # db
  sport="$(free_port)"
  "$server" --listen "127.0.0.1:$sport" --db "$1" --resources "$root/build/Resources" --bots 0 --init \
    --threads "$SERVER_THREADS" --workers "$SERVER_WORKERS" --db-pool "$SERVER_WORKERS" ${COSTLY_WORKERS:+--costly-workers "$COSTLY_WORKERS"} \
    --max-queued-per-address 0 --ranking-rate 0 >>"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_url "http://127.0.0.1:$sport/healthz" 400 || { echo "server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
}
stop_server() { kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""; }

today=$(( $(date +%s) / 86400 ))
now="$(date +%s)"
# The caller: a player in the middle (its rank is counted from the index).
caller=$((PLAYERS / 2 + 1))
key="$(printf '%032x' "$caller")"
hash="$(printf '%s' "$key" | sha256sum | cut -d' ' -f1)"
# Player i won 1 + i % 5 games on day today - i % 30.
seed_common="
INSERT INTO wins_daily (user_id, day, wins) SELECT i, $today - i % 30, 1 + i % 5 FROM SERIES;
INSERT INTO sessions (key_hash, user_id, created_at, last_used) VALUES ('$hash', $caller, $now, $now);
"
# The players at each total, as the server's migration counts them from the totals.
seed_counts="
INSERT INTO wins_counts (since_day, level, wins, part, players)
  SELECT since_day, 0, wins, user_id % 8, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
  UNION ALL SELECT since_day, 1, wins, user_id >> 10, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
  UNION ALL SELECT 0, 0, total_wins, id % 8, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4
  UNION ALL SELECT 0, 1, total_wins, id >> 10, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4;
"

#--------------------------------------------------------------------------------------------
echo "== seeding $PLAYERS players with their wins (SQLite)"
start_server "$work/rank.db"; stop_server
sqlite3 "$work/rank.db" >/dev/null <<EOF
PRAGMA synchronous = OFF; BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $PLAYERS)
INSERT INTO users (id, name, created_at, last_active) SELECT i, 'Player ' || i, $now, $now FROM n;
${seed_common//FROM SERIES/FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $PLAYERS) SELECT i FROM n)}
UPDATE users SET total_wins = (SELECT SUM(wins) FROM wins_daily w WHERE w.user_id = users.id);
INSERT INTO wins_since (user_id, since_day, wins)
  SELECT w.user_id, w.day - o.n, SUM(w.wins) FROM wins_daily w,
    (WITH RECURSIVE o(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM o WHERE n < 29) SELECT n FROM o) o
  WHERE w.day - o.n >= $today - 29 GROUP BY w.user_id, w.day - o.n;
$seed_counts
COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE);
EOF
echo "   $(sqlite3 "$work/rank.db" 'SELECT COUNT(*) FROM users') players, $(sqlite3 "$work/rank.db" 'SELECT COUNT(*) FROM wins_since') period totals, $(sqlite3 "$work/rank.db" 'SELECT COUNT(*) FROM wins_counts') counts"

echo "== seeding $PLAYERS players with their wins (PostgreSQL)"
mkdir -p "$work/pg"; [ "$(id -u)" -eq 0 ] && chown postgres: "$work/pg"; chmod 700 "$work/pg"
pgport="$(free_port)"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/pg/data" -A trust -U postgres -E UTF8 --no-locale --no-sync >/dev/null
printf "listen_addresses = '127.0.0.1'\nport = $pgport\nunix_socket_directories = '$work/pg'\nshared_buffers = '1GB'\n" >>"$work/pg/data/postgresql.conf"
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/postgres.log" -w -s start
pg_started=1
pg_url="postgresql://postgres@127.0.0.1:$pgport/postgres"
start_server "$pg_url"; stop_server
psql -X -q -v ON_ERROR_STOP=1 "$pg_url" >/dev/null <<EOF
SET synchronous_commit = off;
BEGIN;
INSERT INTO users (id, name, created_at, last_active) SELECT i, 'Player ' || i, $now, $now FROM generate_series(1, $PLAYERS) i;
${seed_common//FROM SERIES/FROM generate_series(1, $PLAYERS) i}
UPDATE users u SET total_wins = w.wins FROM wins_daily w WHERE w.user_id = u.id;
INSERT INTO wins_since (user_id, since_day, wins)
  SELECT w.user_id, w.day - o.n, SUM(w.wins) FROM wins_daily w, generate_series(0, 29) o(n)
  WHERE w.day - o.n >= $today - 29 GROUP BY w.user_id, w.day - o.n;
$seed_counts
COMMIT;
VACUUM ANALYZE;
EOF
echo "   $(psql -X -A -t "$pg_url" -c 'SELECT COUNT(*) FROM users') players, $(psql -X -A -t "$pg_url" -c 'SELECT COUNT(*) FROM wins_since') period totals, $(psql -X -A -t "$pg_url" -c 'SELECT COUNT(*) FROM wins_counts') counts"

#--------------------------------------------------------------------------------------------
path() { echo "/quorvix/mathapi/api/getmultiplayerranking?APIKey=$key&facebookIds=&country=&filter=$1&limit=10"; }
mkdir -p "$work/www"
results=()
for backend in sqlite postgres; do
  [ "$backend" = sqlite ] && start_server "$work/rank.db" || start_server "$pg_url"
  curl -fsS "http://127.0.0.1:$sport$(path monthly)" >"$work/monthly-$backend.json"
  grep -q '"rank"' "$work/monthly-$backend.json" || { echo "no ranking:"; cat "$work/monthly-$backend.json"; exit 1; }
  size="$(stat -c %s "$work/monthly-$backend.json")"
  head -c "$size" /dev/zero | tr '\0' 'x' >"$work/www/rank.json"
  start_static_nginx "$work" rank.json
  run_wrk "$work/wrk-nginx-$backend.txt" "http://127.0.0.1:$nginx_port/rank.json"
  for f in daily monthly; do run_wrk "$work/wrk-$f-$backend.txt" "http://127.0.0.1:$sport$(path $f)"; done
  stop_static_nginx
  stop_server
  n="$(wrk_rps "$work/wrk-nginx-$backend.txt")"
  d="$(wrk_rps "$work/wrk-daily-$backend.txt")"; m="$(wrk_rps "$work/wrk-monthly-$backend.txt")"
  echo "== $backend ($size bytes): nginx $n req/s; daily $d req/s (p99 $(to_ms "$(wrk_p99 "$work/wrk-daily-$backend.txt")") ms); monthly $m req/s (p99 $(to_ms "$(wrk_p99 "$work/wrk-monthly-$backend.txt")") ms)"
  echo "   monthly cost / daily cost $(awk -v d="$d" -v m="$m" 'BEGIN { printf "%.2f", d / m }') (budget <= 2); monthly / nginx $(awk -v m="$m" -v n="$n" 'BEGIN { printf "%.3f", m / n }') (budget >= 0.05)"
  results+=("$d $m $n")
done
status=0
for r in "${results[@]}"; do
  read -r d m n <<<"$r"
  awk -v d="$d" -v m="$m" -v n="$n" 'BEGIN { exit !(d / m <= 2 && m / n >= 0.05) }' || status=1
done
exit "$status"
