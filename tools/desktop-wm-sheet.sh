#!/usr/bin/env bash
# The contact sheet of the program on a desktop with a window manager (docs/desktop-wm-contact-sheet.png):
# the program (the sanitizer build's LumetrixEdit) runs on a private Xvfb of 1280x800 under openbox, whose
# margin keeps a 40-pixel strip along the bottom out of the work area as a desktop's panel does, and is
# driven with xdotool as a user drives it: maximised at the start, the File menu opened over it, the
# keyboard shortcuts dialog above it, the window restored, then the same under metacity. Each screen
# is captured from the X server (what a user sees) and the captures are put on one sheet, labelled.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build-ci --target LumetrixEdit >/dev/null
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "${KEEP_SHOTS:-}" ]] && cp -r "$work/shots" "$KEEP_SHOTS"
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/rc.xml" <<'RC'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>40</bottom><left>0</left><right>0</right></margins>
  <desktops><number>1</number></desktops>
</openbox_config>
RC

# One walk under a manager; its captures are $work/shots/<manager>-<n>-<step>.png.
walk() {
  local manager=$1 dn="$work/display-$1"
  mkdir -p "$work/shots" "$work/home-$manager/config" "$work/home-$manager/data"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dn" 2>/dev/null &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 50); do [[ -s "$dn" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$dn")"
  case $manager in
    openbox) openbox --sm-disable --config-file "$work/rc.xml" >/dev/null 2>&1 & ;;
    metacity) metacity --replace --no-composite >/dev/null 2>&1 & ;;
  esac
  local wm=$!
  pids+=("$wm")
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  HOME="$work/home-$manager" XDG_CONFIG_HOME="$work/home-$manager/config" XDG_DATA_HOME="$work/home-$manager/data" \
    XDG_RUNTIME_DIR="$work/home-$manager" LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
    ASAN_OPTIONS=detect_leaks=0 build-ci/bin/LumetrixEdit >/dev/null 2>&1 &
  local app=$!
  pids+=("$app")
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --all --pid "$app" --onlyvisible --name 'Lumetrix' 2>/dev/null | head -1 || true)
    [[ -n "$win" ]] && break
    sleep 0.1
  done
  [[ -n "$win" ]] || { echo "no window under $manager" >&2; return 1; }
  sleep 2
  shot() { import -window root "$work/shots/$manager-$1.png"; }
  # Positions in the window: the menu bar's File, the caption's help and maximise/restore buttons.
  at() { eval "$(xdotool getwindowgeometry --shell "$win")"; xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
  right() { eval "$(xdotool getwindowgeometry --shell "$win")"; xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1; }
  shot 1-maximised
  at 21 51; sleep 1.5; shot 2-menu-over-maximised
  xdotool key Escape; sleep 0.5
  right 161 18; sleep 2; shot 3-dialog-above
  xdotool key Escape; sleep 1
  right 69 18; sleep 2; shot 4-restored
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
}

walk openbox
walk metacity
args=()
for f in "$work"/shots/*.png; do
  args+=(-label "$(basename "$f" .png | sed -e 's/-[0-9]-/: /' -e 's/-/ /g')" "$f")
done
montage "${args[@]}" -background '#141416' -fill '#e8e8ea' -font Liberation-Sans -pointsize 18 \
  -tile 4x -geometry '640x400>+10+10' docs/desktop-wm-contact-sheet.png
echo "docs/desktop-wm-contact-sheet.png"
