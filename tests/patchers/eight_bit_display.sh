#!/bin/bash
# eight_bit_display.sh KROPLAY - the program on a display it cannot draw on
# (run on an X server of 8-bit colour, DISPLAY naming it): it says so in one
# line on standard error and ends at once with the status 1, before any
# document opens (the document's loadbang would print "loaded" and quit),
# and so it does without a document. Without that check the toolkit made no
# window, the document ran as without a display and the program alone never
# ended: such a run is killed after 60 s and fails.
set -u
kroplay=$1
[ -n "${DISPLAY:-}" ] || { echo "eight_bit_display: no DISPLAY (run it under xvfb-run)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/document.kropat" <<'DOC'
{"patcher":{"fileversion":1,"rect":[100.0,100.0,300.0,200.0],"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"t b b","patching_rect":[30.0,50.0,40.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[10.0,80.0,150.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"print loaded","patching_rect":[200.0,80.0,80.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-4",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}}
DOC
expected="kroplay: the display $DISPLAY has no 16, 24 or 32-bit true colour: windows cannot be shown on it"
failed=0
# With the document, and alone (the console alone showed nothing for ever).
for documents in "$work/document.kropat" ""; do
  HOME=$work XDG_CONFIG_HOME=$work/.config timeout -s KILL 60 "$kroplay" --console-stdout $documents \
    >"$work/out" 2>"$work/err"
  status=$?
  what="kroplay alone"
  [ -z "$documents" ] || what="kroplay on the document"
  [ "$status" -eq 1 ] || { echo "$what: status $status, not 1 (137: killed after 60 s)"; failed=1; }
  # (A debug build's toolkit names itself first.)
  [ "$(grep -v '^JUCE v' "$work/err")" = "$expected" ] ||
    { echo "$what: standard error is not the one line:"; cat "$work/err"; failed=1; }
  [ ! -s "$work/out" ] || { echo "$what: the program ran:"; cat "$work/out"; failed=1; }
done
exit $failed
