#!/usr/bin/env bash
# Reference server benchmarks on PostgreSQL, measured side by side in one run on loopback
# with wrk, the server processes behind nginx (scripts/run-cluster.sh):
#
#   1. getgames for a player with 20 games in a database of 100,000 players and 1,000,000
#      challenges, through nginx to 1 and then 4 server processes, against the same nginx
#      serving a static file of the same size. Budget: at least 0.15 x nginx's requests per
#      second. Reported: the ratio of 4 processes to 1, and the CPU the processes and
#      PostgreSQL use.
#   2. submitchallenge (new games) through nginx to 4 processes, every answer durable
#      (synchronous_commit on). Budget: at least 2,000 per second.
#   3. Database round trips per endpoint, counted in PostgreSQL's statement log.
#
#   bench/server_pg_bench.sh [BUILD_DIR]      (default build/release; needs quorvix_server)
#
# Settings: WRK_THREADS (4), WRK_CONNECTIONS (64), DURATION (10s), SERVER_THREADS (2),
# SERVER_WORKERS (32), DB_POOL (24), KEEP=1 keeps the directory. Everything runs on
# 127.0.0.1 and stops by itself.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/bench/server_pg_bench.sh"
. "$root/bench/support/bench.sh"
export SERVER_THREADS="${SERVER_THREADS:-2}"
export SERVER_WORKERS="${SERVER_WORKERS:-32}"
export DB_POOL="${DB_POOL:-24}"
export BOTS=0
secs="${DURATION%s}"

# CPU seconds (user + system) used so far by these processes.
cpu_of() {
  local t=0
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    t=$((t + $(awk '{ print $14 + $15 }' "/proc/$p/stat")))
  done
  awk -v t="$t" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }'
}
cores() { awk -v a="$1" -v b="$2" -v d="$secs" 'BEGIN { printf "%.2f", (b - a) / d }'; }
pg_pids() { echo "$PG_POSTMASTER" $(pgrep -P "$PG_POSTMASTER" || true); }

#--------------------------------------------------------------------------------------------
# Inside a cluster (scripts/run-cluster.sh N -- this --games LABEL | --submit).

if [ "${1:-}" = "--games" ]; then
  label="$2"
  games_path="/quorvix/mathapi/api/getgames?APIKey=$(key_of 1)&challengeId="
  curl -fsS "$QV_FRONT$games_path" >"$BENCH_WORK/getgames.json"
  size="$(stat -c %s "$BENCH_WORK/getgames.json")"
  grep -q '"games":\[{' "$BENCH_WORK/getgames.json" || { echo "getgames did not answer its games" >&2; exit 1; }
  head -c "$size" /dev/zero | tr '\0' 'x' >"$QV_CLUSTER_DIR/www/static/games.json"
  run_wrk "$BENCH_WORK/wrk-nginx-$label.txt" "$QV_FRONT/static/games.json"
  s0="$(cpu_of $QV_SERVER_PIDS)"; p0="$(cpu_of $(pg_pids))"
  run_wrk "$BENCH_WORK/wrk-games-$label.txt" "$QV_FRONT$games_path"
  s1="$(cpu_of $QV_SERVER_PIDS)"; p1="$(cpu_of $(pg_pids))"
  n="$(wrk_rps "$BENCH_WORK/wrk-nginx-$label.txt")"; g="$(wrk_rps "$BENCH_WORK/wrk-games-$label.txt")"
  per=""
  for p in $QV_SERVER_PIDS; do per="$per $(awk -v t="$(cpu_of "$p")" 'BEGIN { printf "%s", t }')"; done
  echo "$label $size $n $g $(to_ms "$(wrk_p99 "$BENCH_WORK/wrk-games-$label.txt")") $(cores "$s0" "$s1") $(cores "$p0" "$p1")" >>"$BENCH_WORK/games.txt"
  exit 0
fi

if [ "${1:-}" = "--submit" ]; then
  before="$(psql -X -A -t -q "$QV_PG_URL" -c 'SELECT count(*) FROM challenges')"
  write_submit_lua "$BENCH_WORK/submit.lua"
  s0="$(cpu_of $QV_SERVER_PIDS)"; p0="$(cpu_of $(pg_pids))"
  run_wrk "$BENCH_WORK/wrk-submit.txt" "$QV_FRONT" "$BENCH_WORK/submit.lua"
  s1="$(cpu_of $QV_SERVER_PIDS)"; p1="$(cpu_of $(pg_pids))"
  after="$(psql -X -A -t -q "$QV_PG_URL" -c 'SELECT count(*) FROM challenges')"
  echo "$(wrk_rps "$BENCH_WORK/wrk-submit.txt") $(to_ms "$(wrk_p99 "$BENCH_WORK/wrk-submit.txt")") $((after - before)) $(cores "$s0" "$s1") $(cores "$p0" "$p1")" >"$BENCH_WORK/submit.txt"
  exit 0
fi

if [ "${1:-}" = "--round-trips" ]; then
  # One call of each endpoint, counting what PostgreSQL logs for it: every statement sent
  # is one round trip. (The first use of a statement on a connection adds one more, its
  # prepare, which the log does not show.)
  api="$QV_FRONT/quorvix/mathapi/api"
  k1="$(key_of 1)"; k2="$(key_of 2)"
  cfgq='%7B%22Questions%22%3A%5B%7B%22question%22%3A%22What%20is%201%20%2B%201%3F%22%2C%22Answer_A%22%3A%222%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%222%22%2C%22ImagePath%22%3A%22%22%7D%2C%7B%22question%22%3A%22What%20is%202%20%2B%202%3F%22%2C%22Answer_A%22%3A%224%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%224%22%2C%22ImagePath%22%3A%22%22%7D%2C%7B%22question%22%3A%22What%20is%203%20%2B%203%3F%22%2C%22Answer_A%22%3A%226%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%226%22%2C%22ImagePath%22%3A%22%22%7D%2C%7B%22question%22%3A%22What%20is%204%20%2B%204%3F%22%2C%22Answer_A%22%3A%228%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%228%22%2C%22ImagePath%22%3A%22%22%7D%2C%7B%22question%22%3A%22What%20is%205%20%2B%205%3F%22%2C%22Answer_A%22%3A%2210%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%2210%22%2C%22ImagePath%22%3A%22%22%7D%2C%7B%22question%22%3A%22What%20is%206%20%2B%206%3F%22%2C%22Answer_A%22%3A%2212%22%2C%22Answer_B%22%3A%221%22%2C%22Answer_C%22%3A%223%22%2C%22Answer_D%22%3A%225%22%2C%22CorrectAnswer%22%3A%2212%22%2C%22ImagePath%22%3A%22%22%7D%5D%7D'
  count() {  # name curl-args...
    local name="$1"; shift
    local before; before="$(wc -l <"$PG_LOG")"
    local code; code="$(curl -sS -o "$BENCH_WORK/rt-$name.out" -w '%{http_code}' "$@")"
    local n; n="$(tail -n +"$((before + 1))" "$PG_LOG" | grep -c 'LOG:  \(execute\|statement\)' || true)"
    printf '%-32s %3s round trips (HTTP %s)\n' "$name" "$n" "$code" >>"$BENCH_WORK/round-trips.txt"
  }
  if [ "${2:-}" = uncached ]; then
    count getgames_built "$api/getgames?APIKey=$k1&challengeId="
    exit 0
  fi
  curl -sS -o /dev/null "$api/getgames?APIKey=$k1&challengeId="
  count getgames_served_again "$api/getgames?APIKey=$k1&challengeId="
  count getchallenge "$api/getchallenge?APIKey=$k1&challengeId=1000000"
  count submitchallenge_new "$api/submitchallenge" --data "APIKey=$k2&challengeId=&opponentUserId=103&turnId=103&difficultyId=1&categoryId=4&gameConfig=$cfgq&userConfig=&score=700&wonBy=&status=1"
  g="$(psql -X -A -t -q "$QV_PG_URL" -c "SELECT max(id) FROM challenges WHERE challenger_id = 2 AND opponent_id = 103")"
  k103="$(key_of 103)"
  psql -X -q "$QV_PG_URL" -c "INSERT INTO sessions SELECT encode(sha256(convert_to('$k103', 'UTF8')), 'hex'), 103, 0, $(date +%s) ON CONFLICT DO NOTHING" >/dev/null
  count playchallenge "$api/playchallenge?APIKey=$k103&challengeId=$g&opponentUserId=2"
  count submitchallenge_answer "$api/submitchallenge" --data "APIKey=$k103&challengeId=$g&opponentUserId=2&turnId=103&difficultyId=1&categoryId=4&gameConfig=$cfgq&userConfig=&score=900&wonBy=&status=1"
  count poke "$api/poke?APIKey=$k1&pokeUserId=$((3 + RANDOM % 50))&msg=hi&limit=0"
  count discardchallenge "$api/discardchallenge?APIKey=$k2&challengeId=$g&opponentUserId=103"
  count getmultiplayerranking_monthly "$api/getmultiplayerranking?APIKey=$k1&facebookIds=&country=&filter=monthly&limit=10"
  count getsingleplayerranking "$api/getsingleplayerranking1?APIKey=$k1&facebookIds=&country=&filter=monthly&limit=10"
  count savesingleplayerdetails "$api/savesingleplayerdetails?APIKey=$k1&score=1234"
  count getrandomuser "$api/getrandomuser?APIKey=$k1&gender=any"
  exit 0
fi

#--------------------------------------------------------------------------------------------
# Outside: one throwaway PostgreSQL for every part, seeded once.

export BUILD="$(cd "${1:-build/release}" && pwd)"
for tool in wrk nginx psql curl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
pgbin="$(pg_bindir)"
[ -n "$pgbin" ] || { echo "no initdb / pg_ctl" >&2; exit 1; }
export BENCH_WORK="$(mktemp -d /tmp/qvpgbench.XXXXXX)"
chmod 755 "$BENCH_WORK"
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)
mkdir -p "$BENCH_WORK/pg"
[ "$(id -u)" -eq 0 ] && chown postgres: "$BENCH_WORK/pg"
chmod 700 "$BENCH_WORK/pg"
cleanup() {
  set +e  # everything is tried, whatever failed before
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$BENCH_WORK/pg/data" -m fast -w -s stop >/dev/null 2>&1 || true
  if [ "${KEEP:-0}" = 1 ]; then echo "work directory kept: $BENCH_WORK"; else rm -rf "$BENCH_WORK"; fi
}
trap cleanup EXIT
pgport="$(free_port)"
"${as_pg[@]}" "$pgbin/initdb" -D "$BENCH_WORK/pg/data" -A trust -U postgres -E UTF8 --no-locale --no-sync >/dev/null
cat >>"$BENCH_WORK/pg/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $pgport
unix_socket_directories = '$BENCH_WORK/pg'
max_connections = 200
shared_buffers = '512MB'
fsync = on
synchronous_commit = on
logging_collector = off
EOF
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$BENCH_WORK/pg/data" -l "$BENCH_WORK/pg/postgres.log" -w -s start
export PG_URL="postgresql://postgres@127.0.0.1:$pgport/postgres"
export PG_LOG="$BENCH_WORK/pg/postgres.log"
export PG_POSTMASTER="$(head -1 "$BENCH_WORK/pg/data/postmaster.pid")"
pg() { psql -X -A -t -q -v ON_ERROR_STOP=1 "$PG_URL" "$@"; }

# A server process migrates the new database.
"$root/scripts/run-cluster.sh" 1 -- true 2>/dev/null

echo "== seeding 100,000 players and 1,000,000 challenges"
now="$(date +%s)"
cfg='{"Questions":[{"question":"What is 7 + 5?","Answer_A":"12","Answer_B":"11","Answer_C":"13","Answer_D":"14","CorrectAnswer":"12","ImagePath":""}]}'
pg >/dev/null <<EOF
SET synchronous_commit = off;
BEGIN;
INSERT INTO users (id, name, created_at, last_active)
  SELECT i, 'Player ' || i, $now - 86400 * 30, $now - (i % 864000) FROM generate_series(1, 100000) i;
ALTER TABLE users ALTER COLUMN id RESTART WITH 100001;
-- The sessions of players 1-165 have the keys printf %032x N.
INSERT INTO sessions (key_hash, user_id, created_at, last_used)
  SELECT encode(sha256(convert_to(lpad(to_hex(i), 32, '0'), 'UTF8')), 'hex'), i, $now, $now
  FROM generate_series(1, 165) i;
INSERT INTO challenges (challenger_id, opponent_id, turn_id, category_id, difficulty_id, game_config,
                        question_count, challenger_score, opponent_score, won_by, status,
                        created_at, modified_at, completed_at)
  SELECT 22 + i % 99979, 22 + (i * 7919 + 13) % 99979, 22 + (i * 7919 + 13) % 99979, '4', '1', '$cfg', 6,
         (i * 37) % 1500, CASE WHEN i % 3 = 0 THEN NULL ELSE (i * 53) % 1500 END,
         CASE WHEN i % 3 = 0 THEN NULL ELSE 22 + i % 99979 END, '1',
         $now - (i % 777600), $now - (i % 777600), CASE WHEN i % 3 = 0 THEN NULL ELSE $now - (i % 777600) END
  FROM generate_series(1::bigint, 1000100) i WHERE i % 99979 <> (i * 7919 + 13) % 99979 LIMIT 999980;
INSERT INTO challenges (challenger_id, opponent_id, turn_id, category_id, difficulty_id, game_config,
                        question_count, challenger_score, status, created_at, modified_at)
  SELECT 1, k, k, '16', '2', '$cfg', 6, 900, '1', $now - k * 3600, $now - k * 3600 FROM generate_series(2, 21) k;
INSERT INTO series (user_id, opponent_id, latest_id, wins)
  SELECT u, o, MAX(id), 0 FROM (SELECT challenger_id AS u, opponent_id AS o, id FROM challenges
                                UNION ALL SELECT opponent_id, challenger_id, id FROM challenges) p
  GROUP BY u, o;
INSERT INTO wins_daily (user_id, day, wins)
  SELECT won_by, completed_at / 86400, count(*) FROM challenges WHERE won_by IS NOT NULL GROUP BY 1, 2;
UPDATE users u SET total_wins = w.n FROM (SELECT user_id, SUM(wins) AS n FROM wins_daily GROUP BY 1) w WHERE w.user_id = u.id;
COMMIT;
VACUUM ANALYZE;
EOF
echo "   players $(pg -c 'SELECT count(*) FROM users'), challenges $(pg -c 'SELECT count(*) FROM challenges'), games of player 1: $(pg -c 'SELECT count(*) FROM series WHERE user_id = 1')"

echo "== getgames through nginx, wrk -t$WRK_THREADS -c$WRK_CONNECTIONS -d$DURATION"
"$root/scripts/run-cluster.sh" 1 -- "$self" --games 1 2>/dev/null
"$root/scripts/run-cluster.sh" 4 -- "$self" --games 4 2>/dev/null
echo "== submitchallenge, durable, through nginx to 4 processes"
# 64 accounts submitting as fast as wrk can: the per-account limit is lifted for the measure.
SERVER_ARGS="--submit-rate 0" "$root/scripts/run-cluster.sh" 4 -- "$self" --submit 2>/dev/null
echo "== round trips per endpoint"
pg -c "ALTER SYSTEM SET log_statement = 'all'" -c "SELECT pg_reload_conf()" >/dev/null
"$root/scripts/run-cluster.sh" 1 -- "$self" --round-trips 2>/dev/null
SERVER_ARGS="--games-cache-mb 0" "$root/scripts/run-cluster.sh" 1 -- "$self" --round-trips uncached 2>/dev/null
pg -c "ALTER SYSTEM RESET log_statement" -c "SELECT pg_reload_conf()" >/dev/null

#--------------------------------------------------------------------------------------------
read -r _ size n1 g1 p1 s1c pg1c < <(grep '^1 ' "$BENCH_WORK/games.txt")
read -r _ _ n4 g4 p4 s4c pg4c < <(grep '^4 ' "$BENCH_WORK/games.txt")
read -r srps sp99 stored ssc spgc <"$BENCH_WORK/submit.txt"
echo
echo "getgames ($size bytes), through nginx:"
echo "   1 process    $g1 req/s  p99 $p1 ms  nginx static $n1 req/s  ratio $(ratio "$g1" "$n1")  (servers $s1c cores, postgres $pg1c cores)"
echo "   4 processes  $g4 req/s  p99 $p4 ms  nginx static $n4 req/s  ratio $(ratio "$g4" "$n4")  (servers $s4c cores, postgres $pg4c cores)"
echo "   4 : 1        $(ratio "$g4" "$g1")   budget: ratio to nginx >= 0.15"
echo "submitchallenge, durable, 4 processes: $srps req/s  p99 $sp99 ms  ($stored games stored; servers $ssc cores, postgres $spgc cores)  budget >= 2000/s"
echo "round trips per request (statements sent to PostgreSQL):"
sed 's/^/   /' "$BENCH_WORK/round-trips.txt"
status=0
awk -v a="$g4" -v b="$n4" 'BEGIN { exit !(a / b >= 0.15) }' || { echo "getgames below budget"; status=1; }
awk -v a="$srps" 'BEGIN { exit !(a >= 2000) }' || { echo "submitchallenge below budget"; status=1; }
exit "$status"
