#!/usr/bin/env bash
# Starts the desktop game (or, before the game exists, the engine demo) from a build tree.
#
# When no game server is configured (no --config gameServer=... argument and no
# QV_GAME_SERVER in the environment), the game plays against the local reference server on
# 127.0.0.1:8642: one already answering there is used (so two games on one machine play each
# other: `make run` and `make run ARGS="--data DIR2"`); otherwise this script starts one as
# its child, with its database in build/server-data, and stops it when the game ends.
#
# The server it starts proves Facebook sign-ins with the desktop sandbox's secret: the file
# facebook-secret next to the sandbox's friend graph (the game's --social FILE, else
# $XDG_DATA_HOME/quorvixquest-sandbox/, else ~/.local/share/quorvixquest-sandbox/), readable
# by its owner alone and made by the server when missing. Only its path is passed or shown.
set -euo pipefail
build="${1:-build/release}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
res="$root/build/Resources"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${SDL_VIDEODRIVER:-}" != "offscreen" ]; then
  echo "No display here: the game needs a window. Run 'make screenshots' to see every screen as PNG files."
  exit 0
fi

host=127.0.0.1
port=8642
base="http://$host:$port"
server_bin="$build/Server/quorvix_server"
server_data="$root/build/server-data"
server_pid=""

configured=0
[ -n "${QV_GAME_SERVER:-}" ] && configured=1
social=""
prev=""
for arg in "$@"; do
  case "$arg" in
    --config=gameServer=*) configured=1 ;;
    --social=*) social="${arg#--social=}" ;;
  esac
  if [ "$prev" = "--config" ]; then
    case "$arg" in gameServer=*) configured=1 ;; esac
  fi
  [ "$prev" = "--social" ] && social="$arg"
  prev="$arg"
done
if [ -n "$social" ]; then
  sandbox_dir="$(dirname "$social")"
elif [ "${XDG_DATA_HOME:-}" != "" ] && [ "${XDG_DATA_HOME#/}" != "$XDG_DATA_HOME" ]; then
  sandbox_dir="$XDG_DATA_HOME/quorvixquest-sandbox"
else
  sandbox_dir="$HOME/.local/share/quorvixquest-sandbox"
fi
secret_file="$sandbox_dir/facebook-secret"

answering() {
  curl -fsS --max-time 1 "$base/healthz" 2>/dev/null | grep -q '"status":"ok"'
}

stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}

server_args=()
if [ "$configured" -eq 0 ]; then
  if answering; then
    echo "run-game: using the game server already answering at $base"
  elif [ -x "$server_bin" ]; then
    mkdir -p "$server_data"
    echo "run-game: starting the game server at $base (database $server_data/quorvix.db, log $server_data/server.log)"
    "$server_bin" --listen "$host:$port" --db "$server_data/quorvix.db" --resources "$res" \
      --init --sandbox --facebook-verify sandbox --facebook-secret-file "$secret_file" \
      >>"$server_data/server.log" 2>&1 &
    server_pid=$!
    trap stop_server EXIT INT TERM
    for _ in $(seq 1 100); do
      answering && break
      if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "run-game: the game server did not start; see $server_data/server.log" >&2
        server_pid=""
        break
      fi
      sleep 0.1
    done
  else
    echo "run-game: no game server binary at $server_bin; multiplayer will find no server" >&2
  fi
  server_args=(--config "gameServer=$base" --config "initService=$base" --config "shareService=$base"
               --config "facebookPictureService=$base")
fi

if [ -x "$build/Desktop/quorvix" ]; then
  status=0
  "$build/Desktop/quorvix" --resources "$res" "${server_args[@]}" "$@" || status=$?
  exit "$status"
fi
exec "$build/Engine/kite_demo" "$res" "$@"
