#!/usr/bin/env bash
# Builds the two programs (qv3 and update, not the tests) and starts qv3.
# Arguments are cmake -D options for the build (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@" qv3 update
exec bash scripts/start.sh
