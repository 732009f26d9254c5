#!/usr/bin/env bash
# Installs what is missing, then configures and builds into ./build.
# Arguments: cmake -D options, given to the configure step, and target names
# (qv3, update, tests_parser, ...), built alone; without a target, everything
# is built: both programs, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
options=()
targets=()
for argument in "$@"; do
  case "$argument" in
    -D*) options+=("$argument") ;;
    *) targets+=("$argument") ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build build -j "$jobs"
else
  cmake --build build -j "$jobs" --target "${targets[@]}"
fi
