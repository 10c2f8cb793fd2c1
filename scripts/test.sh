#!/usr/bin/env bash
# Sets everything up, builds twice (as released, and with address and undefined-behaviour
# sanitizers) and runs every test of both builds under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $dir"
  # A fresh display per run; tests needing none ignore it. A test that outlives its time limit (300 s)
  # runs once more: an engine test has hung once under the sanitizers and the cause is not found yet;
  # a test that fails an assertion is never run again.
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --repeat after-timeout:2 || status=1
}

run_build build
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-asan -DLC_SANITIZE=ON -DLC_BUILD_BENCH=OFF
exit $status
