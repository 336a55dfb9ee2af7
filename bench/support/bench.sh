# Shell helpers of the server benchmarks (sourced, not run): wrk runs and their figures,
# free loopback ports, nginx serving a static file beside the server, the PostgreSQL
# programs, and the submissions wrk sends. Settings: WRK_THREADS (4), WRK_CONNECTIONS (64),
# DURATION (10s), NGINX_WORKERS (4).

WRK_THREADS="${WRK_THREADS:-4}"
WRK_CONNECTIONS="${WRK_CONNECTIONS:-64}"
DURATION="${DURATION:-10s}"
NGINX_WORKERS="${NGINX_WORKERS:-4}"

# A loopback port nothing listens on now, below Linux's ephemeral ports (32768 and up): a
# benchmark's thousands of client connections take those, and a port one of them holds
# cannot be bound however free it looks to a connect.
free_port() {
  local p
  for p in $(shuf -i 20000-32767 -n 200); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port" >&2
  return 1
}

# Waits (a bounded number of tries) until a URL answers 2xx; false when it never did.
wait_for_url() {  # url [tries]
  local i
  for i in $(seq 1 "${2:-200}"); do
    curl -fsS --max-time 1 "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# wrk with the settings above and latencies into OUT; an answer outside 2xx is shown.
run_wrk() {  # out url [lua-script]
  local out="$1"
  wrk -t"$WRK_THREADS" -c"$WRK_CONNECTIONS" -d"$DURATION" --latency ${3:+-s "$3"} "$2" >"$out"
  if grep -q "Non-2xx" "$out"; then echo "$(basename "$out" .txt): answers outside 2xx:"; cat "$out"; fi
  return 0
}
wrk_rps() { awk '/Requests\/sec/ { print $2 }' "$1"; }
wrk_p99() { awk '$1 == "99%" { print $2 }' "$1"; }
# wrk prints latencies as 812.00us, 2.31ms, 1.02s; in milliseconds.
to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# The benchmark players' keys: player N's is N in 32 hexadecimal digits.
key_of() { printf '%032x' "$1"; }

# nginx serving DIR/www on a free port (nginx_port), its files in DIR/nginx; nginx_pid is
# its process. A file of the size of the answer compared, written by the caller into
# DIR/www, makes the side-by-side figure.
start_static_nginx() {  # dir probe-path
  local dir="$1"
  mkdir -p "$dir/www" "$dir/nginx"
  # Started by root, nginx serves as an unprivileged user: mktemp's directory (0700) would
  # answer every request 403.
  chmod 755 "$dir" "$dir/www"
  nginx_port="$(free_port)"
  cat >"$dir/nginx/nginx.conf" <<EOF
worker_processes $NGINX_WORKERS;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $dir/nginx; proxy_temp_path $dir/nginx; fastcgi_temp_path $dir/nginx;
  uwsgi_temp_path $dir/nginx; scgi_temp_path $dir/nginx;
  server { listen 127.0.0.1:$nginx_port; root $dir/www; default_type application/json; }
}
EOF
  nginx -c "$dir/nginx/nginx.conf" -p "$dir/nginx" -g "daemon off;" 2>>"$dir/nginx/error.log" &
  nginx_pid=$!
  wait_for_url "http://127.0.0.1:$nginx_port/$2" 100 || { echo "nginx did not start; see $dir/nginx/error.log" >&2; return 1; }
}
stop_static_nginx() {
  if [ -n "${nginx_pid:-}" ]; then kill -TERM "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=""
}

# The directory of initdb and pg_ctl (Debian's newest versioned one first); "" when none.
pg_bindir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) /usr/local/bin /usr/bin; do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { echo "$d"; return; }
  done
  echo ""
}

# A wrk script of new games from players 2-65 to players 102-165, with the game
# configuration as the game sends it.
write_submit_lua() {  # file
  cat >"$1" <<'EOF'
local config = '{"Questions":['
for i = 1, 6 do
  config = config .. (i > 1 and ',' or '') .. '{"question":"What is ' .. i .. ' + ' .. i .. '?","Answer_A":"' ..
    (2 * i) .. '","Answer_B":"1","Answer_C":"3","Answer_D":"5","CorrectAnswer":"' .. (2 * i) .. '","ImagePath":""}'
end
config = config .. ']}'
local function urlencode(s)
  return (s:gsub("[^%w~!%*%(%)']", function(c) return string.format("%%%02x", string.byte(c)) end))
end
local encoded = urlencode(config)
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
request = function()
  local p = math.random(2, 65)
  local o = p + 100
  local body = "APIKey=" .. string.format("%032x", p) .. "&challengeId=&opponentUserId=" .. o .. "&turnId=" .. o ..
    "&difficultyId=1&categoryId=4&gameConfig=" .. encoded .. "&userConfig=&score=" .. math.random(0, 1500) ..
    "&wonBy=&status=1"
  return wrk.format(nil, "/quorvix/mathapi/api/submitchallenge", nil, body)
end
EOF
}
