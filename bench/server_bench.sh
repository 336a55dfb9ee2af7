#!/usr/bin/env bash
# Reference server benchmarks, measured side by side in one run on loopback with wrk:
#
#   1. getgames for a player with 20 games in a database of 100,000 players and 1,000,000
#      challenges, against nginx serving a static file of the same size with the same wrk
#      settings. Budget: at least 0.25 x nginx's requests per second; p99 at most 10 ms.
#   2. submitchallenge (new games), every answer durable (synchronous=FULL, group commits).
#      Budget: at least 2,000 per second.
#   3. Resident memory with 10,000 idle keep-alive connections. Budget: at most 100 MB.
#
#   bench/server_bench.sh [BUILD_DIR]      (default build/release; needs quorvix_server)
#
# Settings: WRK_THREADS (4), WRK_CONNECTIONS (64), DURATION (10s), SERVER_THREADS (4),
# SERVER_WORKERS (64), NGINX_WORKERS (4), IDLE_CONNECTIONS (10000), KEEP=1 keeps the
# work directory. Everything runs on 127.0.0.1 and stops by itself.
set -euo pipefail

build="${1:-build/release}"
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/support/bench.sh"
server="$build/Server/quorvix_server"
[ -x "$server" ] || { echo "no $server: cmake --build $build --target quorvix_server" >&2; exit 1; }
for tool in wrk nginx sqlite3 sha256sum curl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

SERVER_THREADS="${SERVER_THREADS:-4}"
SERVER_WORKERS="${SERVER_WORKERS:-64}"
IDLE_CONNECTIONS="${IDLE_CONNECTIONS:-10000}"

work="$(mktemp -d /tmp/qvserverbench.XXXXXX)"
server_pid=""
nginx_pid=""
cleanup() {
  set +e  # everything is tried, whatever failed before
  [ -n "$server_pid" ] && { kill -TERM "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
  stop_static_nginx
  if [ "${KEEP:-0}" = 1 ]; then echo "work directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Starts the server on a free port with the bench database; sets server_pid and sport. Every
# client here is one loopback address holding thousands of connections: the per-address cap
# and the shorter idle time-out under pressure are lifted, and so are the rate limits (one
# account submits thousands of games a second here).
start_server() {
  sport="$(free_port)"
  "$server" --listen "127.0.0.1:$sport" --db "$work/bench.db" --resources "$root/build/Resources" \
    --bots 0 --threads "$SERVER_THREADS" --workers "$SERVER_WORKERS" --idle-timeout 120000 \
    --init --max-connections-per-address 1000000 --pressure-idle-timeout 120000 \
    --max-queued-per-address 0 --signin-rate 0 --submit-rate 0 --poke-rate 0 --friends-rate 0 --ranking-rate 0 "$@" \
    >>"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_url "http://127.0.0.1:$sport/healthz" || { echo "server did not start; see $work/server.log" >&2; exit 1; }
}
stop_server() {
  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
}

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
hash_of() { printf '%s' "$(key_of "$1")" | sha256sum | cut -d' ' -f1; }

#--------------------------------------------------------------------------------------------
echo "== seeding 100,000 players and 1,000,000 challenges ($work/bench.db)"
start_server
stop_server  # the server has created and migrated the schema
now="$(date +%s)"
{
  echo "PRAGMA synchronous = OFF; BEGIN;"
  # Player 1 plays the benchmark; 2-21 are its opponents; 22-100000 play each other; the
  # sessions of 1-65 have the keys printf %032x N.
  echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO users (id, name, created_at, last_active)
        SELECT i, 'Player ' || i, $now - 86400 * 30, $now - (i % 864000) FROM n;"
  for i in $(seq 1 65); do
    echo "INSERT INTO sessions (key_hash, user_id, created_at, last_used) VALUES ('$(hash_of "$i")', $i, $now, $now);"
  done
  cfg='{"Questions":[{"question":"What is 7 + 5?","Answer_A":"12","Answer_B":"11","Answer_C":"13","Answer_D":"14","CorrectAnswer":"12","ImagePath":""}]}'
  echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000100)
        INSERT INTO challenges (challenger_id, opponent_id, turn_id, category_id, difficulty_id, game_config,
                                question_count, challenger_score, opponent_score, won_by, status,
                                created_at, modified_at, completed_at)
        SELECT 22 + i % 99979, 22 + (i * 7919 + 13) % 99979, 22 + (i * 7919 + 13) % 99979, '4', '1', '$cfg', 6,
               (i * 37) % 1500, CASE WHEN i % 3 = 0 THEN NULL ELSE (i * 53) % 1500 END,
               CASE WHEN i % 3 = 0 THEN NULL ELSE 22 + i % 99979 END, '1',
               $now - (i % 777600), $now - (i % 777600), CASE WHEN i % 3 = 0 THEN NULL ELSE $now - (i % 777600) END
        FROM n WHERE i % 99979 <> (i * 7919 + 13) % 99979 LIMIT 999980;"
  for k in $(seq 2 21); do
    echo "INSERT INTO challenges (challenger_id, opponent_id, turn_id, category_id, difficulty_id, game_config,
                                  question_count, challenger_score, status, created_at, modified_at)
          VALUES (1, $k, $k, '16', '2', '$cfg', 6, 900, '1', $now - $k * 3600, $now - $k * 3600);"
  done
  echo "INSERT INTO series (user_id, opponent_id, latest_id, wins)
        SELECT u, o, MAX(id), 0 FROM (SELECT challenger_id AS u, opponent_id AS o, id FROM challenges
                                      UNION ALL SELECT opponent_id, challenger_id, id FROM challenges)
        GROUP BY u, o;"
  echo "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);"
} >"$work/seed.sql"
sqlite3 "$work/bench.db" <"$work/seed.sql" >/dev/null
echo "   players $(sqlite3 "$work/bench.db" 'SELECT COUNT(*) FROM users'), challenges $(sqlite3 "$work/bench.db" 'SELECT COUNT(*) FROM challenges'), games of player 1: $(sqlite3 "$work/bench.db" 'SELECT COUNT(*) FROM series WHERE user_id = 1')"

#--------------------------------------------------------------------------------------------
start_server
games_url="http://127.0.0.1:$sport/quorvix/mathapi/api/getgames?APIKey=$(key_of 1)&challengeId="
curl -fsS "$games_url" >"$work/getgames.json"
size="$(stat -c %s "$work/getgames.json")"
grep -q '"games":\[{' "$work/getgames.json" && grep -q '"currentDate":"[0-9]*"}$' "$work/getgames.json" || { echo "getgames did not answer its games" >&2; exit 1; }
mkdir -p "$work/www"
head -c "$size" /dev/zero | tr '\0' 'x' >"$work/www/games.json"
start_static_nginx "$work" games.json

echo "== getgames (answer of $size bytes) against nginx, wrk -t$WRK_THREADS -c$WRK_CONNECTIONS -d$DURATION"
run_wrk "$work/wrk-nginx.txt" "http://127.0.0.1:$nginx_port/games.json"
run_wrk "$work/wrk-getgames.txt" "$games_url"
n_rps="$(wrk_rps "$work/wrk-nginx.txt")"; g_rps="$(wrk_rps "$work/wrk-getgames.txt")"
n_p99="$(to_ms "$(wrk_p99 "$work/wrk-nginx.txt")")"; g_p99="$(to_ms "$(wrk_p99 "$work/wrk-getgames.txt")")"
echo "   nginx      $n_rps req/s  p99 $n_p99 ms"
echo "   getgames   $g_rps req/s  p99 $g_p99 ms"
echo "   ratio      $(ratio "$g_rps" "$n_rps") (budget >= 0.25)   p99 $g_p99 ms (budget <= 10 ms)"
stop_static_nginx

# For comparison: every answer built from the database (no answer kept per list version).
stop_server
start_server --games-cache-mb 0
games_url="http://127.0.0.1:$sport/quorvix/mathapi/api/getgames?APIKey=$(key_of 1)&challengeId="
run_wrk "$work/wrk-getgames-uncached.txt" "$games_url"
u_rps="$(wrk_rps "$work/wrk-getgames-uncached.txt")"; u_p99="$(to_ms "$(wrk_p99 "$work/wrk-getgames-uncached.txt")")"
echo "   getgames, every answer from the database: $u_rps req/s  p99 $u_p99 ms  (ratio $(ratio "$u_rps" "$n_rps"))"
stop_server
start_server

#--------------------------------------------------------------------------------------------
echo "== submitchallenge, durable (synchronous=FULL), wrk -t$WRK_THREADS -c$WRK_CONNECTIONS -d$DURATION"
before="$(sqlite3 "$work/bench.db" 'SELECT COUNT(*) FROM challenges')"
write_submit_lua "$work/submit.lua"
run_wrk "$work/wrk-submit.txt" "http://127.0.0.1:$sport" "$work/submit.lua"
after="$(sqlite3 "$work/bench.db" 'SELECT COUNT(*) FROM challenges')"
s_rps="$(wrk_rps "$work/wrk-submit.txt")"; s_p99="$(to_ms "$(wrk_p99 "$work/wrk-submit.txt")")"
echo "   submitchallenge  $s_rps req/s  p99 $s_p99 ms  ($((after - before)) games stored; budget >= 2000/s)"

#--------------------------------------------------------------------------------------------
echo "== $IDLE_CONNECTIONS idle keep-alive connections"
rss_before="$(rss_mb "$server_pid")"
cat >"$work/idle.lua" <<'EOF'
-- One request per connection, then the connection stays open and quiet. A read: the health
-- check writes a row, and ten thousand of them at once would measure commits, not sockets.
local sent = {}
request = function() return wrk.format("GET", "/games/init?game_id=quorvix_quest") end
delay = function() return 600000 end
EOF
wrk -t8 -c"$IDLE_CONNECTIONS" -d12s --timeout 60s -s "$work/idle.lua" "http://127.0.0.1:$sport" >"$work/wrk-idle.txt" 2>&1 &
wrk_pid=$!
open=0
for _ in $(seq 1 100); do
  sleep 0.1
  open="$(curl -fsS "http://127.0.0.1:$sport/metrics" | awk '/^quorvix_connections_open/ { print $2 }')"
  [ "$open" -ge "$IDLE_CONNECTIONS" ] && break
done
sleep 2
open="$(curl -fsS "http://127.0.0.1:$sport/metrics" | awk '/^quorvix_connections_open/ { print $2 }')"
rss_idle="$(rss_mb "$server_pid")"
wait "$wrk_pid" || true
echo "   resident: $rss_before MB before, $rss_idle MB with $open connections open (budget <= 100 MB)"

stop_server
