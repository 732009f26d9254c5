#!/usr/bin/env bash
# Starts the qv3 that is already built in ./build, without building. Without a
# display it starts under a virtual one (Ctrl+C in this terminal stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/qv3 ]; then
  echo "build/qv3 is not built yet: run scripts/run.sh first" >&2
  exit 1
fi
# The browser engine's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/qv3
fi
exec ./build/qv3
