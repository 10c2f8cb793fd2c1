#!/usr/bin/env bash
# Sets everything up, checks the house rules, builds twice (as released, and with address,
# leak and undefined-behaviour sanitizers) and runs every test of both builds under a virtual X
# display; then it builds the unit tests of the engine, the GPU library, the frame channel and the
# assistant a third time, with the thread sanitizer, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Formatting and wording first: a broken rule fails the run before anything is built.
bash scripts/house_rules.sh

jobs=$(nproc)
status=0
# Compiler cache: a later run on the same machine rebuilds only what changed, from any clone.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# What a build makes and runs: everything, unless targets names the programs and label picks their
# tests (each test carries its program's name as its label).
targets=()
label=
exclude=
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
  echo "== tests: $dir"
  # A fresh display and a session bus per run, as a desktop session has them. The display never
  # resets: by default it does whenever its last client leaves, and a test connecting in that moment
  # finds no server. Without a session bus,
  # SDL's start makes libdbus fork a helper from our many-threaded processes, and that child can
  # deadlock before it runs anything (seen under the sanitizers), hanging the test.
  # A test that outlives its time limit (300 s) runs once more, so one hang does not cost the other
  # results; one that fails an assertion never does.
  local log="$dir/ctest-output.log"
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- \
    ctest --test-dir "$dir" ${label:+-L "$label"} ${exclude:+-E "$exclude"} --output-on-failure -j "${test_jobs:-$jobs}" --timeout 600 --repeat after-timeout:2 2>&1 |
    tee "$log" || status=1
  # ctest counts a time-out whose second run passed as a pass; here it is a failure all the same.
  if grep -E 'Test +#[0-9]+: .*\*\*\*Timeout' "$log" >"$log.timeouts"; then
    echo "== timed out in $dir (a failure even where the second run passed):"
    cat "$log.timeouts"
    status=1
  fi
}

run_build build
# Leaks are checked as each test program's tests end (TestProcessWorld::Finish), and at exit in the
# programs the tests start. The suppressions file names only outside libraries that keep blocks of
# their own, each with its reason. The checker does not follow __tls_get_addr: where a thread-local
# block of a run-time-loaded module (the GL driver's) starts 16 bytes into a page, it takes the
# bytes before it for a header giving the block's extent, and its tracer crashes on them; the blocks
# come from the loader, and the checker scans those anyway.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/support/leak_suppressions.txt:print_suppressions=0" \
  run_build build-asan -DLC_SANITIZE=ON -DLC_BUILD_BENCH=OFF

# Data races in the code whose threads share the most: the engine (its output, beauty, 3D and queue
# threads beside the sources' own), the GPU library, the frame channel between processes and the
# assistant (control, frame, HTTP and co-hosting threads), through their unit tests. Only these
# programs are built. A race fails the test that met it (the sanitizer's exit code); the
# suppressions file names only outside libraries, which are not built with the sanitizer, each with
# its reason. Left out: the two tests that walk every colour through arithmetic on one thread, where
# no race can be, and which the sanitizer slows to minutes.
targets=(partner_streams_tests partner_streams_engine_tests partner_streams_engine_capture_tests
  partner_streams_argift_tests partner_streams_capture_tests partner_streams_snapshot_tests
  partner_streams_export_tests shadeworks_tests shadeworks_export_tests shmchannel_tests assistant_tests)
label="^($(IFS='|'; echo "${targets[*]}"))\$"
exclude='^(ColourBufferPassTest\.SaturationMatchesTheArithmeticForEveryColour|ColourPixelPassTest\.FastestFormMatchesThePlainOneForEveryColour)$'
# Every process writes its reports into one folder, so that a race in a process a test starts
# fails the run as well as one in the test program itself.
# The sanitizer slows every thread several times over, and the assistant's tests each run many
# threads and processes with real-time steps (a page's ten seconds of silence, a room service's
# answers): half as many tests at once as there are processors keeps those steps within reach.
test_jobs=$(((jobs + 1) / 2))
reports=$PWD/build-tsan/tsan-reports
rm -rf "$reports" && mkdir -p "$reports"
TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan_suppressions.txt:second_deadlock_stack=1:print_suppressions=0:log_path=$reports/report" \
  run_build build-tsan -DLC_TSAN=ON -DLC_BUILD_BENCH=OFF
if compgen -G "$reports/report*" >/dev/null; then
  echo "== the thread sanitizer reported (build-tsan/tsan-reports):"
  cat "$reports"/report*
  status=1
fi
exit $status
