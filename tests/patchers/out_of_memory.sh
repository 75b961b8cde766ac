#!/bin/bash
# out_of_memory.sh KROPLAY - a document too large for the memory the run may
# take (ulimit -v 400 MB) is loaded while another one runs, through
# run_patcher.sh; the documents are made here (not kept in the tree).
#
# The top document asks pcontrol to load lib/oom_big.kropat (200,000 boxes
# and 199,999 cords, 35 MB of text: several times the limit once made) and
# then lib/oom_after.kropat. The big load is lost with its line ("can't load,
# out of memory", then pcontrol's "can't open"): memory that ran out in the
# middle of making boxes and cords once went on as an uncaught exception,
# which ended the program when the document came from the command line and
# left a half-made document behind the idle tick otherwise. The run goes on:
# the second document loads (the lost load leaves no mark that would refuse
# it), prints 7 and ends the run normally.
#
# KROPLAY must be a program built without sanitizers (build/run): under
# AddressSanitizer no limit of the address space can be set.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/plain_program.sh"
plain_program_check out_of_memory "$kroplay"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib"

python3 - "$work/lib/oom_big.kropat" <<'EOF'
import sys
n = 200000
with open(sys.argv[1], "w") as f:
    f.write('{"patcher":{"fileversion":1,"rect":[0.0,0.0,800.0,600.0],"boxes":[\n')
    f.write(',\n'.join('{"box":{"id":"obj-%d","kroclass":"newobj","text":"t b","patching_rect":[%d.0,%d.0,40.0,22.0]}}'
                       % (i, (i % 100) * 50, (i // 100) * 30) for i in range(n)))
    f.write('],\n"lines":[\n')
    f.write(',\n'.join('{"patchline":{"source":["obj-%d",0],"destination":["obj-%d",0]}}' % (i - 1, i)
                       for i in range(1, n)))
    f.write(']}}\n')
EOF

cat >"$work/lib/oom_after.kropat" <<'EOF'
{"patcher":{"fileversion":1,"boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"t b 7","patching_rect":[30.0,50.0,100.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"print","patching_rect":[150.0,80.0,80.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[30.0,80.0,160.0,22.0]}}],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-2",0],"destination":["obj-4",0]}}]}}
EOF

cat >"$work/out_of_memory.kropat" <<'EOF'
{"patcher":{"fileversion":1,"description":"made by out_of_memory.sh","boxes":[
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
EOF
echo "-v 400000" >"$work/out_of_memory.limits"
printf '%s\n' "oom_big.kropat: can't load, out of memory" "load: oom_big: can't open" 7 >"$work/out_of_memory.expected"

bash "$here/run_patcher.sh" "$kroplay" "$work/out_of_memory.kropat"
