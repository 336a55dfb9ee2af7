#!/usr/bin/env bash
# Starts the desktop game (or, before the game exists, the engine demo) from a build tree.
set -euo pipefail
build="${1:-build/release}"
shift || true
res="$(cd "$(dirname "$0")/.." && pwd)/build/Resources"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${SDL_VIDEODRIVER:-}" != "offscreen" ]; then
  echo "No display here: the game needs a window. Run 'make screenshots' to see every screen as PNG files."
  exit 0
fi
if [ -x "$build/Desktop/quorvix" ]; then
  exec "$build/Desktop/quorvix" --resources "$res" "$@"
fi
exec "$build/Engine/kite_demo" "$res" "$@"
