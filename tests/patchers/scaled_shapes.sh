#!/bin/bash
# scaled_shapes.sh KROPLAY - documents that grow one structure to a size a
# user may reach, made here (not kept in the tree), each run through
# run_patcher.sh and checked for what it prints.
#
# Cases:
#   cords: 1,000 cords from one outlet, each into a "t <k>" of its own that
#     prints k; the boxes stand at scattered places, a few at the same x
#     (lower first) and a few at the same place (the cord made last first):
#     the lines come rightmost first, then lowest first.
#   subpatchers: 2,000 subpatchers, each an inlet into a "+ 1", all corded
#     from one outlet, loaded on a main stack of 1 MB: sorting the outlet lays
#     each subpatcher out as it reads its place, and that must not sort the
#     same outlet again one level deeper for each of them.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=1000

# obj ID TEXT X Y: an object box.
obj() { printf '{"box":{"id":"obj-%s","kroclass":"newobj","text":"%s","patching_rect":[%s,%s,40.0,22.0]}}' "$@"; }
# cord FROM OUTLET TO: a cord into inlet 0.
cord() { printf '{"patchline":{"source":["obj-%s",%s],"destination":["obj-%s",0]}}' "$@"; }

# cords: the document on standard output, "x y order k" of each target in $work/cords.places.
cords() {
    local boxes lines i x y k n=0
    boxes="$(obj lb loadbang 10 10),$(obj quit 'if 1 then send kro quit' 10 70),$(obj src 't b b' 10 40),$(obj out print 10 400)"
    lines="$(cord lb 0 src),$(cord src 0 quit)"
    : > "$work/cords.places"
    # k: x scattered over 0..2997 (7919 is prime to 1000), all at y 100; then
    # five at x 1500 at other heights, then three at one place.
    for ((k = 0; k < count + 8; k++)); do
        if ((k < count)); then x=$(((k * 7919) % count * 3)); y=100
        elif ((k < count + 5)); then x=1500; y=$((110 + (k * 37) % 50))
        else x=600; y=300; fi
        boxes+=",$(obj "t$k" "t $k" "$x" "$y")"
        lines+=",$(cord src 1 "t$k"),$(cord "t$k" 0 out)"
        echo "$x $y $n $k" >> "$work/cords.places"
        n=$((n + 1))
    done
    printf '{"patcher":{"fileversion":1,"boxes":[%s],"lines":[%s]}}\n' "$boxes" "$lines"
}

# subpatchers: the document on standard output.
subpatchers() {
    python3 - <<'PY'
import json
inner = {"boxes": [{"box": {"id": "obj-1", "kroclass": "inlet", "patching_rect": [10.0, 10.0, 20.0, 20.0]}},
                   {"box": {"id": "obj-2", "kroclass": "newobj", "text": "+ 1", "patching_rect": [10.0, 50.0, 40.0, 22.0]}}],
         "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}
def obj(id, text, x, y, **more):
    return {"box": dict({"id": id, "kroclass": "newobj", "text": text, "patching_rect": [x, y, 40.0, 22.0]}, **more)}
def cord(a, outlet, b):
    return {"patchline": {"source": [a, outlet], "destination": [b, 0]}}
boxes = [obj("lb", "loadbang", 10, 10), obj("src", "t b b", 10, 40), obj("done", "t 2000", 10, 70),
         obj("out", "print", 10, 100), obj("quit", "if 1 then send kro quit", 100, 100)]
lines = [cord("lb", 0, "src"), cord("src", 0, "done"), cord("done", 0, "out"), cord("done", 0, "quit")]
for k in range(2000):
    boxes.append(obj("s%d" % k, "p", k % 50 * 60.0, 200.0 + k // 50 * 30, patcher=inner))
    lines.append(cord("src", 1, "s%d" % k))
print(json.dumps({"patcher": {"fileversion": 1, "boxes": boxes, "lines": lines}}))
PY
}

status=0
subpatchers > "$work/subpatchers.kropat"
echo 2000 > "$work/subpatchers.expected"
if ! (ulimit -s 1024 && bash "$here/run_patcher.sh" "$kroplay" "$work/subpatchers.kropat"); then
    echo "scaled_shapes: case subpatchers failed"
    status=1
fi
cords > "$work/cords.kropat"
sort -k1,1nr -k2,2nr -k3,3nr "$work/cords.places" | cut -d' ' -f4 > "$work/cords.expected"
if ! bash "$here/run_patcher.sh" "$kroplay" "$work/cords.kropat"; then
    echo "scaled_shapes: case cords failed"
    status=1
fi
exit $status
