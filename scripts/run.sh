#!/usr/bin/env bash
# Builds qv3 and starts it. Without a display it starts under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The browser engine's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/qv3
fi
exec ./build/qv3
