#!/usr/bin/env bash
# Installs what is missing, builds the tree once with AddressSanitizer + UndefinedBehaviorSanitizer
# (optimised lightly, line tables only) and runs every test once. This is what CI runs.
# The optimised build belongs to ./demo.sh and the benchmarks; trainers, evaluation tools with heavy
# peers and benchmarks are left out of this build (cmake --preset ci).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh

tools/check-format.sh
tools/check-os-headers.sh

jobs=$(nproc)
# A build-ci/ configured otherwise (by hand, or with g++ before the ci preset moved to clang) would keep
# its cached settings: start such a folder afresh so the tests always run sanitised.
if [[ -f build-ci/CMakeCache.txt ]] &&
   ! { grep -q '^LUMETRIX_SANITIZE:BOOL=ON' build-ci/CMakeCache.txt &&
       grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-ci/CMakeCache.txt; }; then
  rm -rf build-ci/CMakeCache.txt build-ci/CMakeFiles
fi
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
tools/build-times.sh build-ci | head -n 12

# Tests labelled `display` open real windows on a virtual X server of their own (Xvfb picks a free
# display number and writes it once it accepts clients), also when the run starts on a desktop: they
# move the pointer and type keys, and compare the screen with pictures made on a server without a
# window manager (those that need a manager start one there themselves), so the desktop's own display
# is left alone. Without Xvfb they use the display in force, or skip without one.
if command -v Xvfb >/dev/null; then
  xvfb_out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$xvfb_out"' EXIT
  for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
  if [[ -s "$xvfb_out" ]]; then
    export DISPLAY=":$(head -n 1 "$xvfb_out")" LIBGL_ALWAYS_SOFTWARE=1
    # No session bus goes with a private X server: SDL's bus start-up could otherwise wait for one
    # to be launched for this display.
    export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-disabled:}"
  fi
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every test writes under a scratch folder of its own and removes it, so that two runs on one machine
# never meet: GoogleTest's TempDir() is a folder of this run's own (TEST_TMPDIR), which has to be
# empty when the tests are done. (TMPDIR stays: a test of paths near the 260-character limit counts
# on /tmp being short.)
scratch=$(mktemp -d)
status=0
# A test program that fails is run once more: a display test that depends on a window manager's timing
# has been seen to hang once on two busy cores; one that fails twice fails the run.
TEST_TMPDIR="$scratch" ctest --test-dir build-ci --output-on-failure -j"$jobs" --repeat until-pass:2 || status=$?
left=$(find "$scratch" -mindepth 1 -maxdepth 1 -printf '  %P\n')
rm -rf "$scratch"
if [[ -n "$left" ]]; then
  echo "The tests left these in their temporary folder (each test removes what it writes):" >&2
  echo "$left" >&2
  [[ $status -ne 0 ]] || status=1
fi
exit "$status"
