#!/bin/bash
# scale_settings.sh KROPLAY - the scale of the program's windows from the
# desktop settings a user without GNOME has: the variable GDK_SCALE and the X
# resource Xft.dpi (xrdb). Run under xvfb-run (DISPLAY naming a fresh
# server); each case runs without and then with a window manager (openbox).
# A document 300 x 150 is shown: its window's content is 300 pixels wide at
# 1x, 600 with GDK_SCALE=2, 600 with Xft.dpi 192 and 450 with Xft.dpi 144;
# GDK_SCALE goes before Xft.dpi. Pictures: /tmp/kro_scale_settings_<case>.png.
set -u
kroplay=$1
[ -n "${DISPLAY:-}" ] || { echo "scale_settings: no DISPLAY (run it under xvfb-run)"; exit 1; }
for tool in xrdb xdotool xwininfo openbox; do
  command -v $tool >/dev/null || { echo "scale_settings: $tool is missing (scripts/packages)"; exit 1; }
done
work=$(mktemp -d)
pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
# A client that stays: a server left without clients starts afresh, and
# forgets the resources set for the next case.
xprop -root -spy >/dev/null 2>&1 &
pids+=($!)
echo '{"patcher":{"fileversion":1,"rect":[40.0,60.0,300.0,150.0],"title":"scaled","boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"print scaled","patching_rect":[20.0,20.0,80.0,22.0]}}],"lines":[]}}' \
  >"$work/scaled.kropat"

# The width of the window titled scaled once it is shown and painted, within 60 s.
shown_width() {
  local id="" end=$((SECONDS + 60))
  while [ -z "$id" ] && [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name '^scaled$' 2>/dev/null | head -1)
    sleep 0.2
  done
  [ -n "$id" ] && xwininfo -id "$id" | sed -n 's/.*Width: *//p'
}

passed=0 failed=0
for manager in none openbox; do
  if [ $manager = openbox ]; then
    XDG_CONFIG_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    end=$((SECONDS + 60))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
      [ $SECONDS -lt $end ] || { echo "scale_settings: openbox did not start"; exit 1; }
      sleep 0.2
    done
  fi
  # case: GDK_SCALE, Xft.dpi, the width expected
  for c in ":;300" "2:;600" ":192;600" ":144;450" "1:192;300"; do
    gdk=${c%%:*} rest=${c#*:}
    dpi=${rest%%;*} width=${rest#*;}
    if [ -n "$dpi" ]; then echo "Xft.dpi: $dpi" | xrdb -load -; else xrdb -load /dev/null; fi
    env ${gdk:+GDK_SCALE=$gdk} HOME=$work XDG_CONFIG_HOME=$work/.config "$kroplay" "$work/scaled.kropat" \
      >"$work/out" 2>&1 &
    program=$!
    got=$(shown_width)
    name="${manager}_gdk${gdk:-none}_dpi${dpi:-none}"
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"/tmp/kro_scale_settings_$name.png" 2>/dev/null
    kill $program
    wait $program 2>/dev/null
    if [ "$got" = "$width" ]; then
      passed=$((passed + 1))
    else
      echo "$name: the window is ${got:-not shown} wide, not $width"
      cat "$work/out"
      failed=$((failed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
