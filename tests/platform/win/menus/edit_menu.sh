#!/usr/bin/env bash
# edit_menu.sh - the Edit menu of the Windows program shows its colour items
# as rows of 14 pixels, each with its bar, as the Linux program does, and no
# taller: a document window's Edit menu is opened with a click on its bar,
# pictured by its window's id (xwd -id: a picture of the whole screen shows
# a menu of wine black) and its bars measured.
#
#   edit_menu.sh KROPLAY_EXE
#
# Run by run_on_display.sh --script, which names wine in
# KRO_PATCHER_EMULATOR, on a private X server without a window manager.
set -u

wine=$KRO_PATCHER_EMULATOR
program=$1
here=$(cd "$(dirname "$0")" && pwd)
name=edit_menu
. "$here/../wineapp.sh"
cp "$here/colours.kropat" "$root/colours.kropat"
windows() { xwininfo -root -children | awk '/^ +0x/ {print $1}' | sort; }
# The shown window titled "colours", in $document.
find_document() {
  local id
  document=
  for id in $(xwininfo -root -children | awk '$2 == "\"colours\":" {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && document=$id && return 0
  done
  return 1
}
# A pop-up window shown since the list in $root/before, taller than one row:
# the menu.
find_menu() {
  menu=
  local id info
  for id in $(windows | comm -13 "$root/before" -); do
    info=$(xwininfo -id "$id" 2>/dev/null)
    if grep -q "Map State: IsViewable" <<<"$info" && grep -q "Override Redirect State: yes" <<<"$info" &&
       [ "$(awk '/Height:/ {print $2}' <<<"$info")" -gt 40 ]; then
      menu=$id
      return 0
    fi
  done
  return 1
}
capture() { xwd -silent -id "$1" 2>/dev/null | xwdtopnm 2>/dev/null | pnmdepth 255 >"$2"; }
# Seventeen bars in the picture of the menu.
all_bars() { capture "$menu" "$root/menu.ppm" && read -r bars step < <(python3 "$here/colour_rows.py" bars "$root/menu.ppm") && [ "$bars" -ge 17 ]; }

"$wine" "$root/app/kroplay.exe" "$root/colours.kropat" </dev/null >"$root/out" 2>&1 &
pid=$!
wait_for 180 "document window \"colours\"" find_document || { cat "$root/out"; exit 1; }
bar_drawn() { capture "$document" "$root/document.ppm" && [ "$(python3 "$here/colour_rows.py" bar "$root/document.ppm")" = 1 ]; }
wait_for 60 "menu bar drawn in the document window" bar_drawn || { cat "$root/out"; exit 1; }
windows >"$root/before"
# "Edit" is the second title of the bar, at the window's top left; a click
# that comes before the window takes clicks is tried again.
for attempt in 1 2 3; do
  xdotool mousemove --window "$document" 42 10 click 1
  wait_for 20 "open menu" find_menu && break
done
[ -n "$menu" ] || exit 1
if ! wait_for 60 "17 colour bars in the Edit menu" all_bars; then
  echo "edit_menu: the menu's picture shows ${bars:-no} bars"
  exit 1
fi
height=$(xwininfo -id "$menu" | awk '/Height:/ {print $2}')
if [ "$step" -ne 14 ]; then
  echo "edit_menu: the colour rows are $step pixels apart (Linux: 14); the menu is $height pixels high"
  exit 1
fi
exit 0
