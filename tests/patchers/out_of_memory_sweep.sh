#!/bin/bash
# out_of_memory_sweep.sh KROPLAY - a document too large for the memory left
# is loaded while another one runs, under address-space limits that stop the
# load at each of its steps: every load lost for want of memory leaves
# nothing of itself running.
#
# The big document holds receivers [r oomr] each joined to a [print]. The
# limit is raised by 16 MB from 192 MB until the big load succeeds, then the
# 16 MB below that are tried again by 2 MB, where memory runs out in the
# last steps of the load (the cords, the sorting of their outlets). In every
# run whose big load is lost ("can't load, out of memory"), the document
# loaded next sends a bang to "oomr": no receiver of the lost load may hear
# it (a load lost once its patcher was made used to leave that patcher and
# all its boxes running, never freed), and the run ends normally.
#
# KROPLAY must be a program built without sanitizers (build/run): under
# AddressSanitizer no limit of the address space can be set.
set -u
kroplay=$1
. "$(dirname "$0")/plain_program.sh"
plain_program_check out_of_memory_sweep "$kroplay"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plain_program_stage "$kroplay" "$work"
mkdir -p "$work/app/lib"

python3 - "$work/app/lib/oom_big.kropat" <<'PY'
import sys
n = 150000
kinds = ["r oomr", "print", "t b", "s oomr_elsewhere"]
with open(sys.argv[1], "w") as f:
    f.write('{"patcher":{"fileversion":1,"rect":[0.0,0.0,800.0,600.0],"boxes":[\n')
    f.write(',\n'.join('{"box":{"id":"obj-%d","kroclass":"newobj","text":"%s","patching_rect":[%d.0,%d.0,40.0,22.0]}}'
                       % (i, kinds[i % 4], (i % 100) * 50, (i // 100) * 30) for i in range(n)))
    f.write('],\n"lines":[\n')
    f.write(',\n'.join('{"patchline":{"source":["obj-%d",0],"destination":["obj-%d",0]}}' % (i, i + 1)
                       for i in range(0, n - 1, 2)))
    f.write(']}}\n')
PY

cat >"$work/app/lib/oom_after.kropat" <<'DOC'
{"patcher":{"fileversion":1,"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"t b 7 b","patching_rect":[30.0,50.0,100.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"print","patching_rect":[150.0,80.0,80.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[30.0,80.0,160.0,22.0]}},
{"box":{"id":"obj-5","kroclass":"newobj","text":"s oomr","patching_rect":[230.0,80.0,160.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",2],"destination":["obj-5",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-4",0]}}]}}
DOC

cat >"$work/app/top.kropat" <<'DOC'
{"patcher":{"fileversion":1,"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"t b b","patching_rect":[30.0,50.0,60.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"if 1 then load oom_big","patching_rect":[100.0,80.0,160.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"if 1 then load oom_after","patching_rect":[30.0,110.0,160.0,22.0]}},
{"box":{"id":"obj-5","kroclass":"newobj","text":"pcontrol","patching_rect":[30.0,140.0,60.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-4",0]}},
{"patchline":{"source":["obj-3",0],"destination":["obj-5",0]}},
{"patchline":{"source":["obj-4",0],"destination":["obj-5",0]}}]}}
DOC

failed=0
# Runs the documents under a limit of $1 MB; answers 0 when the big load was
# lost, 1 when it loaded, 2 when the run went wrong (said).
run_at() {
    local mb=$1 status=0
    rm -rf "$work/home/.config"/*
    (
        ulimit -v $((mb * 1024))
        cd "$work/app" || exit 99
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY= WAYLAND_DISPLAY= \
            exec timeout -s KILL 120 ./kroplay --console-stdout top.kropat
    ) </dev/null >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "ulimit -v $((mb * 1024)): status $status; standard error:"
        cat "$work/err"
        return 2
    fi
    grep -qx '7' "$work/out" || { echo "ulimit -v $((mb * 1024)): the document loaded next did not run"; return 2; }
    if grep -qx "oom_big.kropat: can't load, out of memory" "$work/out"; then
        if grep -qx 'bang' "$work/out"; then
            echo "ulimit -v $((mb * 1024)): the lost load's receivers still run ($(grep -cx bang "$work/out") heard the bang)"
            return 2
        fi
        return 0
    fi
    return 1
}

loaded=
for mb in $(seq 192 16 1024); do
    run_at "$mb"
    case $? in
    1) loaded=$mb; break ;;
    2) failed=1 ;;
    esac
done
if [ -z "$loaded" ]; then
    echo "the big document never loaded up to 1 GB"
    exit 1
fi
lost=0
for mb in $(seq $((loaded - 14)) 2 $((loaded - 2))); do
    run_at "$mb"
    case $? in
    0) lost=$((lost + 1)) ;;
    2) failed=1 ;;
    esac
done
if [ "$lost" -eq 0 ]; then
    echo "no load was lost in the 16 MB below $loaded MB: the sweep tried nothing"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "out_of_memory_sweep: loaded from $loaded MB; $lost lost loads below it left nothing running"
exit $failed
