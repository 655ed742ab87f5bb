# Sourced by the contact-sheet scripts: builds the display tests of app/mainwnd (sanitizer build, cmake
# --preset ci), makes the folder $shots for their pictures and, unless DISPLAY names one, starts a private
# Xvfb of 1920x1080 for them; both go when the script exits.
cmake --build build-ci --target app_mainwnd_display_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"; [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb_out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$xvfb_out")"
  rm -f "$xvfb_out"
fi
