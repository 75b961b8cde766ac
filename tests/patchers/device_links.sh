#!/bin/bash
# device_links.sh KROPLAY - a search folder holding links to devices and FIFOs,
# made here (a FIFO cannot be kept in the tree), run through run_patcher.sh.
#
# The folder lib/ (searched with the application folder, as run_patcher.sh
# links it there) holds the abstraction "inner" beside entries that are no
# regular files: FIFOs with and without a suffix, and links to /dev/null,
# /dev/zero and /dev/urandom, some named with a suffix whose type is told
# from the contents. The document makes "inner" by name: building the search
# list's cache and finding the abstraction scan the folder and pass over those
# entries without opening them, so the only line is the abstraction's own
# print ("inner bang"), and the run ends normally.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/lib"
mkfifo "$work/lib/fifo" "$work/lib/pipe.aif" "$work/lib/pipe.txt"
ln -s /dev/null "$work/lib/null"
ln -s /dev/zero "$work/lib/zero.aif"
ln -s /dev/urandom "$work/lib/noise.wav"
cat >"$work/lib/inner.kropat" <<'DOC'
{"patcher":{"fileversion":1,"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"print inner","patching_rect":[30.0,60.0,70.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}}
DOC
cat >"$work/device_links.kropat" <<'DOC'
{"patcher":{"fileversion":1,"description":"made by device_links.sh: the abstraction inner, found by name in a search folder that also holds FIFOs and links to devices, prints its bang; nothing is said of the other entries","boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[10.0,50.0,150.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"inner","patching_rect":[200.0,50.0,60.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}}
DOC
echo "bang" >"$work/device_links.expected"
bash "$here/run_patcher.sh" "$kroplay" "$work/device_links.kropat"
