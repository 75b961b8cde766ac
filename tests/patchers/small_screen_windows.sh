#!/bin/bash
# small_screen_windows.sh KROPLAY - on a 640 x 480 screen with a window
# manager (openbox; run under xvfb-run with such a screen) the program's own
# windows fit the screen, so their toolbars and buttons can be reached: the
# console (saved 475 x 480 at 730, 100 by default, its toolbar at the bottom),
# the Open dialog (Ctrl+O) and the documentation window (Help >
# Documentation) each lie wholly on the screen, frame included. Pictures:
# /tmp/kro_small_screen_<window>.png.
set -u
kroplay=$1
[ -n "${DISPLAY:-}" ] || { echo "small_screen_windows: no DISPLAY (run it under xvfb-run)"; exit 1; }
work=$(mktemp -d)
pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
wait_for() {
  local end=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
XDG_CONFIG_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for wm_running || { echo "small_screen_windows: openbox did not start (package openbox)"; exit 1; }
read -r screen_w screen_h < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\).*/\1 \2/p')

# The one window shown titled exactly the text given, or nothing.
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(window_id "$1")" ]; }
# The window's frame as the manager draws it: left top right bottom.
frame_of() {
  local id=$1 x y w h l r t b
  x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
  echo $((x - ${l:-0})) $((y - ${t:-0})) $((x + w + ${r:-0})) $((y + h + ${b:-0}))
}
failed=0 passed=0
# Checks that the window titled $1 lies wholly on the screen.
on_screen() {
  local id left top right bottom
  id=$(window_id "$1")
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"/tmp/kro_small_screen_$2.png" 2>/dev/null
  read -r left top right bottom < <(frame_of "$id")
  if [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$screen_w" ] && [ "$bottom" -le "$screen_h" ]; then
    passed=$((passed + 1))
  else
    echo "$1: the window stands at $left,$top to $right,$bottom, off the ${screen_w} x ${screen_h} screen"
    failed=$((failed + 1))
  fi
}
# Acts (a command) until the window titled $1 shows, every 5 s, for 60 s.
act_until_shown() {
  local title=$1 end=$((SECONDS + 60)) next=0
  shift
  until shown "$title"; do
    [ $SECONDS -lt $end ] || return 1
    if [ $SECONDS -ge $next ]; then "$@"; next=$((SECONDS + 5)); fi
    sleep 0.2
  done
}

HOME=$work XDG_CONFIG_HOME=$work/.config "$kroplay" >"$work/out" 2>&1 &
program=$!
pids+=($program)
wait_for shown Kro || { echo "no console shown"; cat "$work/out"; exit 1; }
console=$(window_id Kro)
read -r cx cy < <(xwininfo -id "$console" | sed -n 's/.*Absolute upper-left [XY]: *//p' | tr '\n' ' ')
open_dialog() { xdotool windowfocus --sync "$console" 2>/dev/null; xdotool key --clearmodifiers ctrl+o; }
act_until_shown Open open_dialog || { echo "Ctrl+O showed no Open dialog"; exit 1; }
sleep 1
on_screen Open open_dialog
close_dialog() { xdotool windowfocus --sync "$(window_id Open)" 2>/dev/null; xdotool key Escape; }
end=$((SECONDS + 60))
while shown Open && [ $SECONDS -lt $end ]; do close_dialog; sleep 1; done
# Help on the console's menu bar, then its item Documentation.
documentation() { xdotool mousemove $((cx + 404)) $((cy + 12)) click 1 sleep 1 mousemove $((cx + 394)) $((cy + 69)) sleep 0.5 click 1; }
act_until_shown 'Documentation: Introduction' documentation || { echo "Help > Documentation showed no window"; exit 1; }
sleep 1
on_screen 'Documentation: Introduction' documentation
on_screen Kro console  # settled by now
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
