# Sourced by the contact-sheet scripts: when no display is given, a private Xvfb of 1920x1080 is started
# and DISPLAY names it; the caller's EXIT trap ends it through $xvfb_pid.
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb_out=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xvfb_out" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s "$xvfb_out" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$xvfb_out")"
  rm -f "$xvfb_out"
fi
