#!/bin/bash
# start_memory_limits.sh KROPLAY - the program started under address-space
# limits (ulimit -v) from too small to load its libraries up to enough to
# run a document: every run ends by itself, with a status, never by a signal.
# Below what the start-up needs the run ends with status 1 and says
# "kroplay: not enough memory to start" (the small-block heaps, the classes
# or the toolkit's memory could not be had: the start-up used to go on
# without them and crash, or abort on an uncaught exception); just above it,
# with no thread to be had, the timer watch ends the run with status 1; with
# enough, the document runs and ends the run with status 0.
#
# KROPLAY must be a program built without sanitizers (build/run): under
# AddressSanitizer no limit of the address space can be set.
set -u
kroplay=$1
. "$(dirname "$0")/plain_program.sh"
plain_program_check start_memory_limits "$kroplay"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plain_program_stage "$kroplay" "$work"
cat >"$work/app/quits.kropat" <<'DOC'
{"patcher":{"fileversion":1,"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"t b 1","patching_rect":[30.0,50.0,60.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"print","patching_rect":[100.0,80.0,60.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[30.0,110.0,160.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-4",0]}}]}}
DOC

failed=0
ran=0
for mb in $(seq 16 2 80); do
    status=0
    (
        ulimit -v $((mb * 1024))
        cd "$work/app" || exit 99
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY= WAYLAND_DISPLAY= \
            exec timeout -s KILL 60 ./kroplay --console-stdout quits.kropat
    ) </dev/null >"$work/out" 2>"$work/err" || status=$?
    rm -rf "$work/home/.config"/*
    ran=$((ran + 1))
    if [ "$status" -ge 128 ]; then
        echo "ulimit -v $((mb * 1024)): the run ended by signal $((status - 128)) (status $status); standard error:"
        cat "$work/err"
        failed=1
    elif [ "$status" -eq 1 ] && ! grep -Eq "^kroplay: (not enough memory to start|can't start the timer thread)" "$work/err"; then
        echo "ulimit -v $((mb * 1024)): status 1 without a line that says why; standard error:"
        cat "$work/err"
        failed=1
    elif [ "$status" -eq 0 ]; then
        break  # enough memory: every larger limit starts as well
    fi
done
if [ "$status" -ne 0 ]; then
    echo "no limit up to 80 MB let the document run and end the run (last status $status); standard error:"
    cat "$work/err"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "start_memory_limits: $ran limits, each ended with a status"
exit $failed
