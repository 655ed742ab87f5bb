#!/usr/bin/env bash
# Runs the start-up benchmark of the main window beside the GTK4 peer window under a private Xvfb of
# 1920x1080 (the release build: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release first).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target mainwnd_startup_bench >/dev/null
xvfb_out=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$xvfb_out"' EXIT
for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
DISPLAY=":$(cat "$xvfb_out")" build/bench/mainwnd_startup_bench "$@"
