#!/usr/bin/env bash
# redraw.sh - every window of the Windows program draws each change, also
# where the display's vertical-blank wait fails at once (as under wine):
#   - keys typed into a document post lines, and the console window shows
#     them as new rows (counted as bands of text in pictures of the window);
#   - a window made larger is drawn again whole: the area it had before
#     changes too, not only the strip it gained.
#
#   redraw.sh KROPLAY_EXE
#
# Run by run_on_display.sh --script, which names wine in
# KRO_PATCHER_EMULATOR, on a private X server. Windows are found by their
# titles (xwininfo) and pictured by their ids (xwd -id); keys are typed and
# the window is resized with xdotool.
set -u

wine=$KRO_PATCHER_EMULATOR
program=$1
here=$(cd "$(dirname "$0")" && pwd)
name=redraw
. "$here/../wineapp.sh"
# The id of the top-level window titled $1, in $found.
find_window() {
  found=$(xwininfo -root -children | awk -v t="\"$1\":" '$2 == t {print $1; exit}')
  [ -n "$found" ]
}
capture() { xwd -silent -id "$1" 2>/dev/null | xwdtopnm 2>/dev/null | pnmdepth 255 >"$2"; }
picture() { python3 "$here/picture.py" "$@"; }
printed() { [ "$(tr -d '\r' <"$root/out" | grep -c "$1")" -ge "$2" ]; }

"$wine" "$root/app/kroplay.exe" --console-stdout "$here/typing.kropat" </dev/null >"$root/out" 2>&1 &
pid=$!
wait_for 180 "line ready from the document" printed '^ready' 1 || { cat "$root/out"; exit 1; }
wait_for 60 "console window \"Kro\"" find_window Kro || exit 1
console=$found
wait_for 60 "document window \"typing\"" find_window typing || exit 1
document=$found

# The console's first picture: its rows once "ready" has come.
rows_at_least() { capture "$console" "$root/shot.ppm" && [ "$(picture bands "$root/shot.ppm")" -ge "$1" ]; }
wait_for 60 "rows in the console" rows_at_least 2 || exit 1
sleep 1  # nothing more comes: the count is the console's own
capture "$console" "$root/before.ppm"
rows=$(picture bands "$root/before.ppm")

# Eight keys typed into the document post their codes, a line each.
xdotool mousemove --window "$document" 300 120 click 1
xdotool key --delay 150 a b c d e f g h
wait_for 60 "eight key codes on standard output" printed '^[0-9][0-9]* *$' 8 || { cat "$root/out"; exit 1; }
if ! wait_for 60 "new console rows" rows_at_least $((rows + 8)); then
  echo "redraw: the console kept $(picture bands "$root/shot.ppm") bands of text; $rows before eight lines came"
  exit 1
fi

# Made larger, the console is drawn again whole: its header and rows span
# the new width, so the area it had changes too.
read -r width height < <(picture size "$root/shot.ppm")
capture "$console" "$root/small.ppm"
xdotool windowsize "$console" $((width + 160)) $((height + 80))
grown() {
  capture "$console" "$root/large.ppm" && read -r w h < <(picture size "$root/large.ppm") &&
    [ "$w" -gt "$width" ] && [ "$h" -gt "$height" ]
}
wait_for 60 "larger console window" grown || exit 1
old_area_drawn() { capture "$console" "$root/large.ppm" && [ "$(picture differ "$root/small.ppm" "$root/large.ppm")" -gt 0 ]; }
if ! wait_for 30 "change in the console's old area" old_area_drawn; then
  echo "redraw: after the resize the console's old $width x $height area is as it was"
  exit 1
fi
exit 0
