#!/bin/bash
# monitor_unplugged.sh KROPLAY [openbox] - the program follows monitors
# unplugged and plugged in while it runs. An X server of Xorg's dummy driver
# (made here: Xvfb cannot change its outputs) shows two monitors side by side,
# DUMMY0 and DUMMY1, 1024 x 768 each; with "openbox" a window manager frames
# the windows too. The document is saved on DUMMY1 and opens there. Then:
#   1. DUMMY1 is unplugged (xrandr --off): the document's window, now on no
#      monitor, comes back onto DUMMY0;
#   2. the key o opens its subpatcher "left", saved on DUMMY1: it opens on
#      DUMMY0, the monitor present;
#   3. DUMMY1 is plugged in again, and the key p opens the subpatcher
#      "right", saved on DUMMY1: it opens there;
#   4. the key q ends the run, with the status 0.
# Before the program heard of the displays' changes, the window stayed where
# DUMMY1 had been and the subpatcher "left" opened there, out of sight.
# Pictures of the screen at each step: /tmp/kro_monitor_unplugged_<step>.png.
set -u
kroplay=$1
wm=${2:-}
for tool in Xorg xrandr xdotool xwd; do
  command -v $tool >/dev/null || { echo "monitor_unplugged: $tool is missing (scripts/packages)"; exit 1; }
done
[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  { echo "monitor_unplugged: Xorg's dummy driver is missing (package xserver-xorg-video-dummy)"; exit 1; }
work=$(mktemp -d)
pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "monitor_unplugged: $*"; echo "--- program's output"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }

# Waits up to 60 s for the command to succeed; false after that.
wait_for() {
  local end=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

cat >"$work/xorg.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2048 768
  EndSubSection
EndSection
CONF
mkdir "$work/conf.d"
exec 3>"$work/displayfd"
Xorg -config "$work/xorg.conf" -configdir "$work/conf.d" -logfile "$work/xorg.log" -noreset -nolisten tcp \
  -displayfd 3 >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
wait_for grep -q '[0-9]' "$work/displayfd" || fail "Xorg did not start: $(tail -5 "$work/xorg.log")"
export DISPLAY=:$(head -1 "$work/displayfd")
xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --primary || fail "no output DUMMY0"
xrandr --addmode DUMMY1 1024x768 && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 || fail "no DUMMY1"
if [ "$wm" = openbox ]; then
  XDG_CONFIG_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for wm_running || fail "openbox did not start"
fi

# The document: keys o, p and q; the subpatchers left and right, saved on DUMMY1.
sub() {
  echo '{"box":{"id":"'$1'","kroclass":"newobj","text":"p '$2'","patching_rect":['$3',80.0,60.0,22.0],
    "patcher":{"fileversion":1,"rect":[1300.0,'$4',300.0,150.0],"boxes":[
    {"box":{"id":"obj-1","kroclass":"inlet","text":"inlet","patching_rect":[20.0,20.0,30.0,30.0]}}],"lines":[]}}}'
}
cat >"$work/monitors.kropat" <<DOC
{"patcher":{"fileversion":1,"rect":[1200.0,200.0,400.0,200.0],"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"key","patching_rect":[10.0,10.0,40.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"sel 111 112 113","patching_rect":[10.0,40.0,120.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"t open","patching_rect":[10.0,70.0,50.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"t open","patching_rect":[70.0,70.0,50.0,22.0]}},
{"box":{"id":"obj-5","kroclass":"newobj","text":"pcontrol","patching_rect":[10.0,100.0,60.0,22.0]}},
{"box":{"id":"obj-6","kroclass":"newobj","text":"pcontrol","patching_rect":[80.0,100.0,60.0,22.0]}},
$(sub obj-7 left 10.0 300.0),
$(sub obj-8 right 80.0 500.0),
{"box":{"id":"obj-9","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[200.0,40.0,150.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-4",0]}},
{"patchline":{"source":["obj-2",2],"destination":["obj-9",0]}},
{"patchline":{"source":["obj-3",0],"destination":["obj-5",0]}},
{"patchline":{"source":["obj-4",0],"destination":["obj-6",0]}},
{"patchline":{"source":["obj-5",0],"destination":["obj-7",0]}},
{"patchline":{"source":["obj-6",0],"destination":["obj-8",0]}}]}}
DOC

# The subpatchers' windows' titles, as patterns.
left='\[left\]' right='\[right\]'
# The left edge of the one window shown whose title matches the pattern given.
left_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] && xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=//p'
}
# Whether that window stands on DUMMY0 (left edge in 0..1023) or on DUMMY1.
on_dummy0() { local x; x=$(left_of "$1") && [ -n "$x" ] && [ "$x" -ge 0 ] && [ "$x" -lt 1024 ]; }
on_dummy1() { local x; x=$(left_of "$1") && [ -n "$x" ] && [ "$x" -ge 1024 ] && [ "$x" -lt 2048 ]; }
shown_names() { for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do echo -n "\"$(xdotool getwindowname $id)\" "; done; }
picture() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"/tmp/kro_monitor_unplugged_$1.png" 2>/dev/null; }
# Types key into the document's window until a window whose title matches
# the pattern shown shows.
key_shows() {
  local id end=$((SECONDS + 60))
  until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    id=$(xdotool search --onlyvisible --name '^monitors$' | head -1)
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool key --clearmodifiers "$1"
    sleep 1
  done
}

HOME=$work XDG_CONFIG_HOME=$work/.config "$kroplay" --console-stdout "$work/monitors.kropat" >"$work/out" 2>"$work/err" &
program=$!
pids+=($program)
wait_for on_dummy1 monitors || fail "the document did not open on DUMMY1 (left edge $(left_of monitors))"
picture 1_opened
xrandr --output DUMMY1 --off
wait_for on_dummy0 monitors || fail "the window stayed off the screen (left edge $(left_of monitors))"
picture 2_unplugged
key_shows o "$left" || fail "the key o showed no subpatcher left; shown: $(shown_names)"
wait_for on_dummy0 "$left" || fail "the subpatcher left opened off the screen (left edge $(left_of "$left"))"
picture 3_left
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0
key_shows p "$right" || fail "the key p showed no subpatcher right; shown: $(shown_names)"
wait_for on_dummy1 "$right" || fail "the subpatcher right did not open on DUMMY1 (left edge $(left_of "$right"))"
picture 4_right
end=$((SECONDS + 60))
while kill -0 $program 2>/dev/null && [ $SECONDS -lt $end ]; do
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^monitors$' | head -1)" 2>/dev/null
  xdotool key --clearmodifiers q
  sleep 1
done
wait $program
status=$?
[ $status -eq 0 ] || fail "the run ended with the status $status"
echo "4 passed, 0 failed"
