#!/usr/bin/env bash
# Runs a command on a private virtual X server of the given screen size (WIDTHxHEIGHT), for a display test
# whose window needs more room than the test run's shared screen has:
#   tools/with-xvfb.sh 2600x1700 build-ci/tests/app_view_display_tests --gtest_filter=...
# Ends with the command's status; the server goes with it.
set -euo pipefail
size=$1
shift
xvfb_out=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$xvfb_out"' EXIT
for _ in $(seq 100); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
if [[ ! -s "$xvfb_out" ]]; then
  echo "with-xvfb: no virtual X server of ${size} started" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$xvfb_out")" LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-disabled:}" "$@"
