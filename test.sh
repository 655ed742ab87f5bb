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
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
tools/build-times.sh build-ci | head -n 12

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-ci --output-on-failure -j"$jobs"
