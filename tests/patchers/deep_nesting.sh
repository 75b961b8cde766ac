#!/bin/bash
# deep_nesting.sh KROPLAY - documents nested 3,000 levels deep, made here
# (not kept in the tree), each run through run_patcher.sh: the load refuses
# the level past the limit with a line naming the document, the rest of the
# top document runs (its loadbang prints 7), and the program ends normally.
#
# Cases (name: how each level holds the next):
#   abstraction: a JSON document holding a box of the next document's name;
#   bpatcher: a JSON document holding a bpatcher of the next document;
#   legacy: a legacy text document holding a box of the next one's name;
#   subpatcher: a JSON document holding 30 subpatchers one inside another,
#     the innermost holding a box of the next document's name.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
levels=3000

# box TEXT: an object box of that text.
box() { printf '{"box":{"id":"obj-1","kroclass":"newobj","text":"%s","patching_rect":[30.0,20.0,100.0,22.0]}}' "$1"; }
# bpatcher NAME: a bpatcher box showing document NAME.
bpatcher() { printf '{"box":{"id":"obj-1","kroclass":"bpatcher","name":"%s","patching_rect":[30.0,20.0,100.0,80.0]}}' "$1"; }
# doc BOX: a JSON document holding BOX (or nothing).
doc() { printf '{"patcher":{"fileversion":1,"boxes":[%s],"lines":[]}}\n' "$1"; }
# nested N BOX: BOX inside N subpatchers one inside another.
nested() {
    local inner=$2 i
    for ((i = 0; i < $1; i++)); do
        inner='{"box":{"id":"obj-1","kroclass":"newobj","text":"p","patching_rect":[30.0,20.0,40.0,22.0],"patcher":{"boxes":['"$inner"'],"lines":[]}}}'
    done
    printf '%s' "$inner"
}
# top FIRST: the document run, holding FIRST, a loadbang printing 7, and quit.
top() {
    cat <<EOF
{"patcher":{"fileversion":1,"description":"made by deep_nesting.sh","boxes":[
{"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","patching_rect":[30.0,20.0,60.0,22.0]}},
{"box":{"id":"obj-2","kroclass":"newobj","text":"if 1 then send kro quit","patching_rect":[10.0,50.0,150.0,22.0]}},
{"box":{"id":"obj-3","kroclass":"newobj","text":"t 7","patching_rect":[60.0,50.0,40.0,22.0]}},
{"box":{"id":"obj-4","kroclass":"newobj","text":"print","patching_rect":[60.0,80.0,40.0,22.0]}},
$(echo "$1" | sed 's/"obj-1"/"obj-5"/')],
"lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
{"patchline":{"source":["obj-1",0],"destination":["obj-3",0]}},
{"patchline":{"source":["obj-3",0],"destination":["obj-4",0]}}]}}
EOF
}

# make CASE: the documents of one case in $work/CASE, and its expected lines.
make() {
    local dir=$work/$1 i
    mkdir -p "$dir/lib"
    case $1 in
    abstraction)
        for ((i = 1; i <= levels; i++)); do doc "$(box "deep$((i + 1))")" > "$dir/lib/deep$i.kropat"; done
        top "$(box deep1)" > "$dir/$1.kropat"
        printf '%s\n' "deep200.kropat: patchers nested more than 200 deep, not made" "deep200: No such object" 7 ;;
    bpatcher)
        for ((i = 1; i <= levels; i++)); do doc "$(bpatcher "deep$((i + 1)).kropat")" > "$dir/lib/deep$i.kropat"; done
        top "$(bpatcher deep1.kropat)" > "$dir/$1.kropat"
        printf '%s\n' "deep200.kropat: patchers nested more than 200 deep, not made" "bpatcher: error loading patcher deep200.kropat" 7 ;;
    legacy)
        for ((i = 1; i <= levels; i++)); do
            printf '#N vpatcher 20 60 520 400;\n#P newex 30 30 60 196617 deep%d;\n#P pop;\n' $((i + 1)) > "$dir/lib/deep$i.txt"
        done
        top "$(box deep1)" > "$dir/$1.kropat"
        printf '%s\n' "deep200.txt: patchers nested more than 200 deep, not made" "deep200: No such object" 7 ;;
    subpatcher)
        for ((i = 1; i <= levels / 30; i++)); do doc "$(nested 30 "$(box "deep$((i + 1))")")" > "$dir/lib/deep$i.kropat"; done
        top "$(box deep1)" > "$dir/$1.kropat"
        printf '%s\n' "deep7.kropat: patchers nested more than 200 deep, not made" 7 ;;
    esac > "$dir/$1.expected"
}

status=0
for name in abstraction bpatcher legacy subpatcher; do
    make $name
    if ! bash "$here/run_patcher.sh" "$kroplay" "$work/$name/$name.kropat"; then
        echo "deep_nesting: case $name failed"
        status=1
    fi
done
exit $status
