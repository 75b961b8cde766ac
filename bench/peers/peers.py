#!/usr/bin/env python3
"""peers.py - kroplay beside Pure Data on the same generated patchers.

Writes each case twice, as a kroplay document (.kropat) and as a Pd patch
(.pd) with the same boxes and cords, then measures both programs through
their real command lines:

  - wall time with hyperfine (all commands in one hyperfine run, so machine
    noise touches both alike);
  - instructions with callgrind (total of the whole process);
  - peak memory (max RSS) of a run.

Every message case is written twice, "on" and "off": the two documents are
the same except for the one cord that lets the measured messages through, so
the difference of their instruction counts is the cost of those messages
alone (start-up, loading and quitting cancel out). Each count is the least
of three runs: what varies between runs is work that timing adds (timer
wake-ups while a slow run lasts, memory copied or not as the threads happen
to take memory), up to a few million instructions, as much as 1,000 routed
messages cost. Before counting, each program runs once on the empty
document (the first run of kroplay writes its settings). The drive is a tree of
"t b b b b b b b b b b" boxes fired by loadbang: three levels give 1,000
bangs without any loop object, the same in both programs.

Cases:
  empty       loadbang -> print, then quit (start-up to the first console line)
  load-N      N "+ 1" boxes in a chain (not driven), one loadbang per 100 boxes
              into a "+ 1" of its own, and the quitting loadbang; N = 2,500,
              5,000, 10,000. Net time = time(load-N) - time(empty).
  chain       1,000 drives into a chain of 100 "+ 1": 99 typed hops each (the
              "off" document lacks the cord from the head into the rest)
  fanout      1,000 drives of "i 1" into "s peers" with 100 "r peers", each
              into a "+ 1" (deliveries through the send hub)
  route       1,000 drives of "i 9" into "route 0 1 2 3 4 5 6 7 8 9", each
              outlet into a "+ 1"
  abs-N       N instances of the abstraction peerabs (inlet -> "+ 1" -> outlet),
              N = 1,000, 2,000
  tree-L      an abstraction tree of L levels: peertreeL holds two instances
              of peertree(L-1), peertree1 is peerabs' boxes; the document
              holds two peertreeL (2 + 4 + ... + 2**L instances)
  script-N    (kroplay only) N "if 1 then script newdefault b 10 10 + 1"
              into a thispatcher, fired by a tree of triggers: N boxes made by
              script under one name (b, b[1], b[2], ...)

The guard (--guard), run by the test command, counts instructions only
(callgrind: the same figure on every run, no timing): the empty document and
chains of 1,000, 2,000 and 4,000 boxes, without a display and on a private
X server, and Pd's empty document. It fails when 4,000 boxes cost more than
2.5 times what 2,000 cost (net of the empty document), which any walk of the
document per box would do, or when kroplay's start-up costs more than
GUARD_STARTUP times Pd's. It also counts an abstraction tree of 8 and of 9
levels (510 and 1,022 instances) and 1,000 and 2,000 boxes made by script,
and an XML file of 1,000 and 2,000 lines of text read into the XML tree by
the external xmlpages (bench/externals, built with the benchmarks), and
fails when the larger costs more than GUARD_PAIR_GROWTH times the smaller
(linear growth gives 1.9 to 2.0; a walk of the load-bang queue per patcher
gave 2.24 for the trees, a search of the scripting names per box 3.77, a copy
of the whole text at each piece of character data 4.1 for the XML).
It counts too each structure of SHAPES at N and 2N (cords from one outlet,
receivers of one name, subpatchers corded from one outlet, named boxes with
pvars, the inlets and the outlets of one box, the inlets of one box from one
outlet, boxes deleted and pairs connected by script, the patchers of a
collective), each pair judged the same way; for some (SHAPE_FUNCTIONS) the
inclusive instructions of some functions of the same runs as well (the paced
queue's unsets, the windows and views taken out of their lists at quit, the
look-ups of box names). And it runs the
documents of IDLE_SHAPES (named boxes; subpatchers in a run that ends by
itself) at N and 2N without callgrind, and fails when the main thread of one
slept more than GUARD_IDLE seconds in all (a run that waits on its timer
after its work is done); --shapes NAME,... counts only those, for measuring.

Usage: peers.py KROPLAY [--runs N] [--skip-callgrind] [--messages-only] [--guard [--shapes NAMES]] [--workdir DIR]
Needs pd, hyperfine, valgrind and GNU time (/usr/bin/time) (run.sh installs them);
the guard needs pd, valgrind and Xvfb only.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

DRIVE_LEVELS = 3          # tree levels of "t b x10": 10**3 drives
DRIVES = 10 ** DRIVE_LEVELS
CHAIN = 100               # "+ 1" boxes of the chain case
RECEIVES = 100            # receives of the fan-out case
ROUTE_CASES = 10          # cases of the route
LOADS = (2500, 5000, 10000)
GUARD_LOADS = (1000, 2000, 4000)
GUARD_GROWTH = 2.5        # most that 4,000 boxes may cost over 2,000 (net)
GUARD_PAIR_GROWTH = 2.2   # most that the larger of each pair below may cost over the smaller (net)
ABSTRACTIONS = (1000, 2000)   # instances of one small abstraction
TREE_LEVELS = 10          # the abstraction tree: 2 + 4 + ... + 2**10 = 2,046 instances
SCRIPTS = (5000, 10000)   # boxes made by "script newdefault" under one name
GUARD_TREES = (8, 9)      # the guard's trees: 510 and 1,022 instances
GUARD_SCRIPTS = (1000, 2000)
GUARD_XML = (1000, 2000)  # lines of text of the guard's XML files
GUARD_STARTUP = 10.0      # most that kroplay's start-up may cost over Pd's (5.1 now)
MESSAGE_RUNS = 3          # runs per message document; the least count counts


class Patch:
    """Boxes and cords in file order, written out for either program."""

    def __init__(self):
        self.boxes = []   # (text, x, y, inlets, outlets)
        self.cords = []   # (from, outlet, to, inlet)
        self.varnames = {}  # box index -> scripting name (kroplay only)
        self.subpatchers = {}  # box index -> Patch of a "p" box (kroplay only)

    def box(self, text, x, y, inlets=1, outlets=1, varname=None):
        self.boxes.append((text, x, y, inlets, outlets))
        if varname:
            self.varnames[len(self.boxes) - 1] = varname
        return len(self.boxes) - 1

    def cord(self, a, outlet, b, inlet=0):
        self.cords.append((a, outlet, b, inlet))

    def kropat(self):
        boxes = []
        for i, (text, x, y, ins, outs) in enumerate(self.boxes):
            box = {"id": "obj-%d" % (i + 1), "kroclass": "newobj", "text": text,
                   "numinlets": ins, "numoutlets": outs, "patching_rect": [float(x), float(y), 60.0, 22.0]}
            if text in ("inlet", "outlet"):  # boxes of their own kind, without a text
                box["kroclass"] = text
                del box["text"]
            if i in self.varnames:
                box["varname"] = self.varnames[i]
            if i in self.subpatchers:
                box["patcher"] = json.loads(self.subpatchers[i].kropat())["patcher"]
            boxes.append({"box": box})
        lines = [{"patchline": {"source": ["obj-%d" % (a + 1), o],
                                "destination": ["obj-%d" % (b + 1), i]}}
                 for (a, o, b, i) in self.cords]
        return json.dumps({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 800.0, 600.0],
                                       "boxes": boxes, "lines": lines}})

    def pd(self):
        out = ["#N canvas 0 0 800 600 12;"]
        for (text, x, y, _, _) in self.boxes:
            if text == "if 1 then send kro quit":
                out.append("#X msg %d %d \\; pd quit;" % (x, y))
            else:
                out.append("#X obj %d %d %s;" % (x, y, text))
        for (a, o, b, i) in self.cords:
            out.append("#X connect %d %d %d %d;" % (a, o, b, i))
        return "\n".join(out) + "\n"


def quitting_start(p):
    """loadbang -> t b b: the right outlet is returned for the work, the left
    one quits (served last in both programs)."""
    lb = p.box("loadbang", 10, 10)
    t = p.box("t b b", 10, 40, 1, 2)
    q = p.box("if 1 then send kro quit", 10, 70, 1, 0)
    p.cord(lb, 0, t)
    p.cord(t, 0, q)
    return t


def drive_into(p, start, target):
    """The drive tree under start's right outlet, every leaf outlet into target."""
    for leaf in drive_tree(p, start, 1):
        for o in range(10):
            p.cord(leaf, o, target)


def drive_tree(p, source, source_outlet):
    """Three levels of "t b x10" under source; returns the leaf triggers."""
    level = [(source, source_outlet)]
    y = 100
    leaves = []
    for depth in range(DRIVE_LEVELS):
        nxt = []
        for k, (box, outlet) in enumerate(level):
            t = p.box("t " + " ".join(["b"] * 10), 100 + (k % 60) * 12, y, 1, 10)
            p.cord(box, outlet, t)
            if depth == DRIVE_LEVELS - 1:
                leaves.append(t)
            else:
                nxt.extend((t, o) for o in range(10))
        level = nxt
        y += 30
    return leaves


def case_empty():
    p = Patch()
    t = quitting_start(p)
    pr = p.box("print started", 100, 70)
    p.cord(t, 1, pr)
    return p


def case_load(n):
    p = Patch()
    t = quitting_start(p)
    pr = p.box("print loaded", 100, 70)
    p.cord(t, 1, pr)
    prev = None
    for i in range(n):
        b = p.box("+ 1", 20 + (i % 50) * 60, 120 + (i // 50) * 30, 2, 1)
        if prev is not None:
            p.cord(prev, 0, b)
        prev = b
        if i % 100 == 99:
            lb = p.box("loadbang", 3100, 120 + (i // 50) * 30)
            sink = p.box("+ 1", 3200, 120 + (i // 50) * 30, 2, 1)
            p.cord(lb, 0, sink)
    return p


def case_chain(on):
    """The "off" document lacks one cord: the head's into the rest of the chain."""
    p = Patch()
    t = quitting_start(p)
    head = prev = p.box("+ 1", 900, 200, 2, 1)
    for i in range(1, CHAIN):
        b = p.box("+ 1", 900, 200 + i * 25, 2, 1)
        if on or i > 1:
            p.cord(prev, 0, b)
        prev = b
    drive_into(p, t, head)
    return p


def driven_case(on, source, target, ins, outs, wire):
    """The drive tree into the box source, whose output reaches the box target
    in the "on" document only; wire(patch, target) adds the rest."""
    p = Patch()
    t = quitting_start(p)
    src = p.box(source, 900, 200)
    dst = p.box(target, 900, 230, ins, outs)
    if on:
        p.cord(src, 0, dst)
    wire(p, dst)
    drive_into(p, t, src)
    return p


def receives(p, send):
    for k in range(RECEIVES):
        r = p.box("r peers", 1000 + k * 20, 260, 0, 1)
        p.cord(r, 0, p.box("+ 1", 1000 + k * 20, 290, 2, 1))


def route_sinks(p, route):
    for k in range(ROUTE_CASES):
        p.cord(route, k, p.box("+ 1", 900 + k * 40, 260, 2, 1))


def case_fanout(on):
    return driven_case(on, "i 1", "s peers", 1, 0, receives)


def case_route(on):
    return driven_case(on, "i 9", "route " + " ".join(str(k) for k in range(ROUTE_CASES)), 1, ROUTE_CASES + 1,
                       route_sinks)


def loaded_start():
    """The quitting start, its right outlet printing "loaded"."""
    p = Patch()
    t = quitting_start(p)
    p.cord(t, 1, p.box("print loaded", 100, 70))
    return p, t


def abstraction(inner=None):
    """inlet -> "+ 1" -> outlet; or inlet into two instances of inner, the
    first into the outlet."""
    p = Patch()
    i = p.box("inlet", 10, 10, 0, 1)
    o = p.box("outlet", 10, 70, 1, 0)
    if inner:
        a, b = p.box(inner, 10, 40), p.box(inner, 80, 40)
        p.cord(i, 0, a)
        p.cord(i, 0, b)
        p.cord(a, 0, o)
    else:
        a = p.box("+ 1", 10, 40, 2, 1)
        p.cord(i, 0, a)
        p.cord(a, 0, o)
    return p


def abstraction_files():
    """peerabs and peertree1 .. peertreeTREE_LEVELS, found beside the documents."""
    files = {"peerabs": abstraction(), "peertree1": abstraction()}
    for k in range(2, TREE_LEVELS + 1):
        files["peertree%d" % k] = abstraction("peertree%d" % (k - 1))
    return files


def case_abs(n):
    p, _ = loaded_start()
    for k in range(n):
        p.box("peerabs", 20 + (k % 50) * 60, 120 + (k // 50) * 30)
    return p


def case_tree(levels):
    p, _ = loaded_start()
    p.box("peertree%d" % levels, 20, 120)
    p.box("peertree%d" % levels, 100, 120)
    return p


def bang_leaves(p, source, outlet, n):
    """A tree of triggers under source's outlet whose n leaf outlets each
    send one bang: a "t b ..." of n's first digit, then levels of "t b x10";
    n is a digit times a power of 10. Returns the leaves as (box, outlet)."""
    digits = len(str(n)) - 1
    first = n // 10 ** digits
    assert first * 10 ** digits == n
    top = p.box("t " + " ".join(["b"] * first), 100, 100, 1, first)
    p.cord(source, outlet, top)
    level = [(top, o) for o in range(first)]
    for depth in range(digits):
        nxt = []
        for k, (box, o) in enumerate(level):
            t = p.box("t " + " ".join(["b"] * 10), 100 + (k % 60) * 12, 130 + depth * 30, 1, 10)
            p.cord(box, o, t)
            nxt.extend((t, j) for j in range(10))
        level = nxt
    return level


def bang_tree(p, source, outlet, n, target):
    """Exactly n bangs into target from source's outlet (see bang_leaves)."""
    for box, o in bang_leaves(p, source, outlet, n):
        p.cord(box, o, target)


def case_script(n):
    p, t = loaded_start()
    patcher = p.box("thispatcher", 900, 60, 1, 2)
    make = p.box("if 1 then script newdefault b 10 10 + 1", 900, 30)
    p.cord(make, 0, patcher)
    bang_tree(p, t, 1, n, make)
    return p


def case_xml(n, folder):
    """An XML file of n lines of text (with an entity on each, so that the
    parser hands them over in pieces), written beside the documents, read by
    the box xmlpages at load."""
    name = os.path.join(folder, "peerxml-%d.xml" % n)
    with open(name, "w") as f:
        f.write("<page>\n" + "".join("line %d of the page &amp; more\n" % k for k in range(n)) + "</page>\n")
    p, t = loaded_start()
    reader = p.box("xmlpages", 300, 130, 1, 0)
    read = p.box("if 1 then read " + name, 300, 100)
    p.cord(t, 1, read)
    p.cord(read, 0, reader)
    return p


# Shapes a document can grow, each counted at N and 2N by the guard (net of
# the empty document): every one must cost about twice as much when it doubles.
def grid(i, left=20, top=200):
    return left + (i % 50) * 60, top + (i // 50) * 30


def shape_cords(n):
    """One outlet with n cords, each into a "+ 1" of its own."""
    p, t = loaded_start()
    src = p.box("t b", 100, 100)
    p.cord(t, 1, src)
    for i in range(n):
        p.cord(src, 0, p.box("+ 1", *grid(i), 2, 1))
    return p


def shape_receivers(n):
    """n receivers of one name."""
    p, _ = loaded_start()
    for i in range(n):
        p.box("r same", *grid(i), 0, 1)
    return p


def shape_subpatchers(n):
    """n subpatchers, each an inlet into a "+ 1", all corded from one outlet
    (sorting the outlet lays each of them out as it reads its place)."""
    p, t = loaded_start()
    src = p.box("t b", 100, 100)
    p.cord(t, 1, src)
    for i in range(n):
        inner = Patch()
        inner.cord(inner.box("inlet", 10, 10, 0, 1), 0, inner.box("+ 1", 10, 50, 2, 1))
        sub = p.box("p", *grid(i), 1, 0)
        p.subpatchers[sub] = inner
        p.cord(src, 0, sub)
    return p


def shape_fanin(n):
    """One outlet corded into every inlet of a pack of n inlets."""
    p, t = loaded_start()
    src = p.box("t b", 100, 100)
    p.cord(t, 1, src)
    pk = p.box("pack " + " ".join(["0"] * n), 100, 200, n, 1)
    for k in range(n):
        p.cord(src, 0, pk, k)
    return p


def shape_pvars(n):
    """n named boxes and n pvars, one for each name, each banged once."""
    p, t = loaded_start()
    pvars = []
    for i in range(n):
        p.box("+ 1", *grid(2 * i), 2, 1, varname="v%d" % i)
        pvars.append(p.box("pvar v%d" % i, *grid(2 * i + 1), 1, 1))
    for (box, o), pv in zip(bang_leaves(p, t, 1, n), pvars):
        p.cord(box, o, pv)
    return p


def shape_inlets(n):
    """A trigger of n outlets into a pack of n inlets, outlet k into inlet k, driven once."""
    p, t = loaded_start()
    tr = p.box("t " + " ".join(["1"] * n), 100, 100, 1, n)
    pk = p.box("pack " + " ".join(["0"] * n), 100, 200, n, 1)
    p.cord(t, 1, tr)
    for k in range(n):
        p.cord(tr, k, pk, k)
    return p


def shape_outlets(n):
    """A trigger and an unpack of n outlets, each outlet into a "+ 1" of its own; the trigger driven once."""
    p, t = loaded_start()
    tr = p.box("t " + " ".join(["b"] * n), 100, 100, 1, n)
    un = p.box("unpack " + " ".join(["0"] * n), 100, 150, 1, n)
    p.cord(t, 1, tr)
    for k in range(n):
        p.cord(tr, k, p.box("+ 1", *grid(2 * k), 2, 1))
        p.cord(un, k, p.box("+ 1", *grid(2 * k + 1), 2, 1))
    return p


def scripted(n, boxes, message):
    """boxes(p, i) for each i < n, then one "if 1 then script MESSAGE(i)" per
    i into a thispatcher, each fired once."""
    p, t = loaded_start()
    patcher = p.box("thispatcher", 900, 60, 1, 2)
    for i in range(n):
        boxes(p, i)
    for i, (box, o) in enumerate(bang_leaves(p, t, 1, n)):
        make = p.box("if 1 then script " + message(i), *grid(i, 3200), 1, 1)
        p.cord(box, o, make)
        p.cord(make, 0, patcher)
    return p


def shape_delete(n):
    """n named boxes, each deleted by script."""
    return scripted(n, lambda p, i: p.box("+ 1", *grid(i), 2, 1, varname="d%d" % i),
                    lambda i: "delete d%d" % i)


def shape_connect(n):
    """n pairs of named boxes, each pair connected by script."""
    def pair(p, i):
        p.box("+ 1", *grid(2 * i), 2, 1, varname="a%d" % i)
        p.box("+ 1", *grid(2 * i + 1), 2, 1, varname="b%d" % i)
    return scripted(n, pair, lambda i: "connect a%d 0 b%d 0" % (i, i))


def collective_bytes(entries):
    """A collective file holding entries, (name, bytes of a JSON document),
    each flagged to load with the collective, in order: a header chunk with
    the directory's offset, the documents, then the directory of one "dire"
    chunk per entry (big-endian chunks of id, size with the header, data)."""
    def chunk(cid, data):
        return cid + struct.pack(">I", 8 + len(data)) + data

    body, dires = b"", b""
    for name, data in entries:
        fnam = name.encode() + b"\0"
        fnam += b"\0" * (-len(fnam) % 4)
        dires += chunk(b"dire", chunk(b"type", b"JSON") + chunk(b"fnam", fnam) +
                       chunk(b"sz32", struct.pack(">I", len(data))) +
                       chunk(b"of32", struct.pack(">I", 16 + len(body))) +
                       chunk(b"vers", struct.pack(">I", 0)) + chunk(b"flag", struct.pack(">I", 1)))
        body += data
    return chunk(b"qz@c", struct.pack(">q", 16 + len(body))) + body + chunk(b"dlst", dires)


def shape_collective(n):
    """A collective of n patchers of one box each, opened on the command line
    (each becomes a document of its own, freed at quit), then one that prints
    "loaded" and quits."""
    entries = []
    for i in range(n):
        p = Patch()
        p.box("+ 1", 20, 20, 2, 1)
        entries.append(("peercoll%d.kropat" % i, p.kropat().encode()))
    entries.append(("peercollend.kropat", loaded_start()[0].kropat().encode()))
    return collective_bytes(entries)


def shape_named(n):
    """n named boxes in one patcher."""
    p, _ = loaded_start()
    for i in range(n):
        p.box("+ 1", *grid(i), 2, 1, varname="n%d" % i)
    return p


def shape_selfending(n):
    """n subpatchers, each an inlet into a "+ 1", in a document that does not
    quit: without a window the run ends by itself once its work is done and
    a second has passed."""
    p = Patch()
    p.cord(p.box("loadbang", 10, 10), 0, p.box("print loaded", 10, 40))
    for i in range(n):
        inner = Patch()
        inner.cord(inner.box("inlet", 10, 10, 0, 1), 0, inner.box("+ 1", 10, 50, 2, 1))
        p.subpatchers[p.box("p", *grid(i), 1, 0)] = inner
    return p


# name: (maker, N, 2N, what the row says). N is small: each of these was
# quadratic or worse, which shows well below it.
SHAPES = {
    "cords": (shape_cords, 100, 200, "cords from one outlet"),
    "receivers": (shape_receivers, 4000, 8000, "receivers of one name"),
    "subpatchers": (shape_subpatchers, 1000, 2000, "subpatchers corded from one outlet"),
    "fanin": (shape_fanin, 250, 500, "inlets of one box, all corded from one outlet"),
    "pvars": (shape_pvars, 500, 1000, "named boxes and pvars"),
    "inlets": (shape_inlets, 500, 1000, "inlets of one box, each corded"),
    "outlets": (shape_outlets, 500, 1000, "outlets of one box, each corded"),
    "delete": (shape_delete, 1000, 2000, "named boxes deleted by script"),
    "connect": (shape_connect, 1000, 2000, "pairs connected by script"),
    "collective": (shape_collective, 1000, 2000, "patchers of a collective, freed at quit"),
}

# Shapes whose whole runs are printed but not judged (none now: the patchers
# of a collective, 2.16 times at 2N while the window and view lists were
# walked for each one freed at quit, cost 2.05 times since).
SHAPES_NOT_JUDGED = set()

# Shapes whose pair is judged too by the inclusive instructions of some
# functions, where the fault lies in a part too small to show in the whole
# run: ((function, what the row says), ...).
SHAPE_FUNCTIONS = {
    "collective": (("sysqelem_unset", "unsets of the paced queue's elements"),
                   ("jwind_free", "windows taken out of the window list"),
                   ("patcherview_free", "views taken out of the view list")),
    "connect": (("jpatcher_getnamedbox", "look-ups of box names"),),
}

# Documents run without callgrind, without a display, at N and 2N, whose main
# thread may sleep at most GUARD_IDLE seconds in all: a run ends when its work
# is done (the one that ends by itself after its second of grace). (maker, N,
# 2N, what the row says)
IDLE_SHAPES = {
    "named": (shape_named, 16000, 32000, "named boxes"),
    "selfending": (shape_selfending, 2000, 4000, "subpatchers in a run ending by itself"),
}
GUARD_IDLE = 2.0


def write_cases(folder, guard=False):
    cases = {"empty": case_empty()}
    for n in GUARD_LOADS if guard else LOADS:
        cases["load-%d" % n] = case_load(n)
    for name, make in () if guard else (("chain", case_chain), ("fanout", case_fanout), ("route", case_route)):
        cases[name + "-on"] = make(True)
        cases[name + "-off"] = make(False)
    for n in () if guard else ABSTRACTIONS:
        cases["abs-%d" % n] = case_abs(n)
    for levels in GUARD_TREES if guard else (TREE_LEVELS,):
        cases["tree-%d" % levels] = case_tree(levels)
    for n in GUARD_SCRIPTS if guard else SCRIPTS:
        cases["script-%d" % n] = case_script(n)
    for n in GUARD_XML if guard else ():
        cases["xml-%d" % n] = case_xml(n, folder)
    for name, (make, small, large, _) in list(SHAPES.items()) + list(IDLE_SHAPES.items()) if guard else ():
        for n in (small, large):
            cases["%s-%d" % (name, n)] = make(n)
    cases.update(abstraction_files())
    paths = {}
    for name, patch in cases.items():
        d = os.path.join(folder, name + ".pd")
        if isinstance(patch, bytes):  # a collective: kroplay only
            k = os.path.join(folder, name + ".qzf")
            with open(k, "wb") as f:
                f.write(patch)
            paths[name] = (k, d)
            continue
        k = os.path.join(folder, name + ".kropat")
        with open(k, "w") as f:
            f.write(patch.kropat())
        with open(d, "w") as f:
            f.write(patch.pd())
        paths[name] = (k, d)
    return paths


def commands(kroplay, paths, name):
    k, d = paths[name]
    return ([kroplay, "--console-stdout", k],
            ["pd", "-nogui", "-noaudio", "-nomidi", "-batch", "-open", d])


STAGE_HOME = None  # the stage's empty home folder (set by stage_program)


def stage_program(kroplay, folder):
    """The program as users have it: alone in an application folder of its
    own (the program searches its folder at start-up, so a build folder would
    be searched whole), with an empty home folder for its settings."""
    global STAGE_HOME
    app = os.path.join(folder, "app")
    STAGE_HOME = os.path.join(folder, "home")
    os.makedirs(app, exist_ok=True)
    os.makedirs(os.path.join(STAGE_HOME, ".config"), exist_ok=True)
    staged = os.path.join(app, "kroplay")
    place(kroplay, staged)
    # The external of the XML cases, and the stub library it binds through.
    build = os.path.dirname(kroplay)
    for source, target in ((os.path.join(build, "libkroapi.so.1"), "libkroapi.so.1"),
                           (os.path.join(build, "bench_externals", "xmlpages.qzo"), "externals/xmlpages.qzo")):
        if os.path.exists(source):
            os.makedirs(os.path.dirname(os.path.join(app, target)), exist_ok=True)
            place(source, os.path.join(app, target))
    return staged


def place(source, target):
    """target as a hard link to source, or a copy."""
    if os.path.exists(target):
        os.unlink(target)
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def run_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if STAGE_HOME:
        env["HOME"] = STAGE_HOME
        env["XDG_CONFIG_HOME"] = os.path.join(STAGE_HOME, ".config")
    return env


def max_rss_kb(cmd):
    """Peak resident memory of one run, in KB, as GNU time reports it (a
    child forked from this script would count the script's own pages)."""
    r = subprocess.run(["/usr/bin/time", "-f", "peers-maxrss %M"] + cmd, env=run_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in r.stderr.splitlines():
        if line.startswith("peers-maxrss "):
            return int(line.split()[1])
    raise RuntimeError("no peak memory for %s" % " ".join(cmd))


def instructions(cmd, display=None, functions=()):
    """Instructions of the whole process under callgrind; on the X server
    display (":N") when one is given. With functions (names), returns the
    total and a dict of each function's inclusive instructions (0 for one
    never called)."""
    out = tempfile.mktemp(prefix="peers-cg.")
    env = run_env()
    if display:
        env["DISPLAY"] = display
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    inclusive = {}
    if os.path.exists(out):
        if functions:
            inclusive = inclusive_costs(out, functions)
        os.unlink(out)
    for line in r.stderr.splitlines():
        if "Collected :" in line:
            total = int(line.split(":")[-1].strip())
            return (total, inclusive) if functions else total
    raise RuntimeError("no callgrind total for %s:\n%s" % (" ".join(cmd), r.stderr[-2000:]))


def inclusive_costs(out, functions):
    """Inclusive instructions of each named function in a callgrind file (a
    C++ name matches without its parameters; the entries of recursive calls,
    name'2 and so on, are left out: the outer call's cost holds theirs)."""
    r = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    costs = {name: 0 for name in functions}
    for line in r.stdout.splitlines():
        m = re.match(r"\s*([\d,]+) .*?\S+:(\w+)[( ]", line)
        if m and m.group(2) in costs:
            costs[m.group(2)] += int(m.group(1).replace(",", ""))
    return costs


def main_thread_idle(cmd):
    """Seconds the main thread of a run of cmd spent neither running nor
    waiting for a core (/proc's schedstat: time on a core, time runnable):
    the time it slept. A loaded machine makes the run wait for a core, which
    is not counted; a run that sleeps on its timer before it ends is. Also
    the wall time, for the record, and the exit status."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=run_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Ended but not reaped: its figures can still be read.
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    with open("/proc/%d/schedstat" % proc.pid) as f:
        running, waiting = (int(v) / 1e9 for v in f.read().split()[:2])
    return wall - running - waiting, wall, proc.wait()


def hyperfine(kroplay, paths, names, runs, folder):
    """Median wall time and mean CPU time (user + system) of every command, in
    ms, from one hyperfine run."""
    cmds, labels = [], []
    for name in names:
        kro, pd = commands(kroplay, paths, name)
        for prog, cmd in (("kroplay", kro), ("pd", pd)):
            cmds.append(" ".join(cmd) + " >/dev/null 2>&1")
            labels.append((prog, name))
    out = os.path.join(folder, "hyperfine.json")
    subprocess.run(["hyperfine", "--warmup", "2", "--runs", str(runs),
                    "--export-json", out, "--style", "none"] + cmds, env=run_env(), check=True,
                   stdout=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)["results"]
    return {labels[i]: (r["median"] * 1000, (r["user"] + r["system"]) * 1000) for i, r in enumerate(results)}


def print_net_table(title, what, values, form):
    """One table of the load documents: each program's figure, and for the
    loads the figure less the empty document's and the ratio of the two."""
    print("\n## %s\n" % title)
    print("| document | kroplay | Pd | kroplay %s | Pd %s | %s ratio |" % (what, what, what))
    print("|---|---|---|---|---|---|")
    base = values["empty"]
    for name, (k, d) in values.items():
        row = [name, form % k, form % d]
        if name == "empty":
            row += ["", "", "%.2f (whole run)" % (k / d)]
        else:
            kn, dn = k - base[0], d - base[1]
            row += [form % kn, form % dn, "%.2f" % (kn / dn) if dn > 0 else ""]
        print("| " + " | ".join(row) + " |")


def least_instructions(cmd):
    """The least of MESSAGE_RUNS counts of instructions(cmd)."""
    return min(instructions(cmd) for _ in range(MESSAGE_RUNS))


def print_abstractions_and_scripts(kroplay, paths):
    """Instructions and peak memory of the abstraction and script cases, net
    of the empty document; Pd beside for the abstractions."""
    names = ["empty"] + ["abs-%d" % n for n in ABSTRACTIONS] + ["tree-%d" % TREE_LEVELS]
    counts = {n: tuple(instructions(c) for c in commands(kroplay, paths, n)) for n in names}
    rss = {n: tuple(max_rss_kb(c) for c in commands(kroplay, paths, n)) for n in names}
    print("\n## Abstractions (callgrind, net of the empty document; peak memory growth)\n")
    print("| document | kroplay M | Pd M | ratio | kroplay KB | Pd KB | ratio |")
    print("|---|---|---|---|---|---|---|")
    for n in names[1:]:
        k, d = (counts[n][i] - counts["empty"][i] for i in (0, 1))
        km, dm = (rss[n][i] - rss["empty"][i] for i in (0, 1))
        print("| %s | %.1f | %.1f | %.2f | %d | %d | %.2f |" % (n, k / 1e6, d / 1e6, k / d, km, dm, km / max(dm, 1)))
    k1, k2 = (counts["abs-%d" % n][0] - counts["empty"][0] for n in ABSTRACTIONS)
    print("| %d over %d instances | %.2f | | | | | |" % (ABSTRACTIONS[1], ABSTRACTIONS[0], k2 / k1))
    script = {n: instructions(commands(kroplay, paths, "script-%d" % n)[0]) - counts["empty"][0] for n in SCRIPTS}
    print("\n## Boxes made by script (kroplay, callgrind, net)\n")
    for n in SCRIPTS:
        print("| script-%d | %.1f M |" % (n, script[n] / 1e6))
    print("| %d over %d | %.2f |" % (SCRIPTS[1], SCRIPTS[0], script[SCRIPTS[1]] / script[SCRIPTS[0]]))


def print_messages(kroplay, paths):
    """Instructions per message of the message cases: on minus off."""
    for cmd in commands(kroplay, paths, "empty"):
        instructions(cmd)  # settings written, caches warm: not counted
    print("\n## Instructions per message (callgrind, on minus off, least of %d runs)\n" % MESSAGE_RUNS)
    print("| measure | kroplay | Pd | ratio |")
    print("|---|---|---|---|")
    per = {"chain": DRIVES * (CHAIN - 1), "fanout": DRIVES * RECEIVES, "route": DRIVES}
    label = {"chain": "typed hop (chain of \"+ 1\")", "fanout": "send -> 100 receives, per delivery",
             "route": "route with 10 cases, per message"}
    for name in ("chain", "fanout", "route"):
        on = [least_instructions(c) for c in commands(kroplay, paths, name + "-on")]
        off = [least_instructions(c) for c in commands(kroplay, paths, name + "-off")]
        k = (on[0] - off[0]) / per[name]
        d = (on[1] - off[1]) / per[name]
        print("| %s | %.1f | %.1f | %.2f |" % (label[name], k, d, k / d))


def start_xvfb():
    """A private X server; returns (process, ":N")."""
    if not shutil.which("Xvfb"):
        sys.exit("peers: Xvfb is not installed (Debian package xvfb)")
    # A number far from 0: a program without DISPLAY falls back to ":0", and
    # must not reach this server.
    number = 300
    while number < 1000 and (os.path.exists("/tmp/.X%d-lock" % number) or
                             os.path.exists("/tmp/.X11-unix/X%d" % number)):
        number += 1
    rd, wr = os.pipe()
    proc = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(wr), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"],
                            pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wr)
    with os.fdopen(rd) as f:
        started = f.readline().strip()
    if not started:
        proc.kill()
        sys.exit("peers: Xvfb did not start")
    return proc, ":" + started


def guard(kroplay, paths, shapes_only=None):
    """Counts, prints and judges; returns the exit status. With shapes_only
    (a list of SHAPES names), only those pairs are counted (for measuring)."""
    names = ["empty"] + ["load-%d" % n for n in GUARD_LOADS]
    pairs = [("tree-%d" % a, "tree-%d" % b, "an abstraction tree of %d levels over %d" % (b, a))
             for a, b in [GUARD_TREES]]
    pairs += [("script-%d" % a, "script-%d" % b, "%d boxes made by script over %d" % (b, a)) for a, b in [GUARD_SCRIPTS]]
    pairs += [("xml-%d" % a, "xml-%d" % b, "an XML text of %d lines over %d" % (b, a)) for a, b in [GUARD_XML]]
    if not os.path.exists(os.path.join(os.path.dirname(kroplay), "externals", "xmlpages.qzo")):
        print("peers guard: FAILED: no external xmlpages beside the program (build with -DKRO_BENCH=ON)")
        return 1
    pairs += [("%s-%d" % (name, a), "%s-%d" % (name, b), "%d %s over %d" % (b, label, a))
              for name, (_, a, b, label) in SHAPES.items()]
    idle = list(IDLE_SHAPES.items())
    if shapes_only is not None:
        names = ["empty"]
        pairs = [pair for pair in pairs if pair[0].rsplit("-", 1)[0] in shapes_only]
        idle = [shape for shape in idle if shape[0] in shapes_only]
    functions = {}  # document -> the functions whose inclusive instructions are read too
    for pair in pairs:
        shape = pair[0].rsplit("-", 1)[0]
        if shape in SHAPE_FUNCTIONS and pair[0] == "%s-%d" % (shape, SHAPES[shape][1]):
            for name in pair[:2]:
                functions[name] = tuple(function for function, _ in SHAPE_FUNCTIONS[shape])
    # One run first, not counted: the first run in the empty home folder writes
    # the settings, and the counted runs go at once, so without it each would
    # find them written or not as they happen to start.
    subprocess.run(commands(kroplay, paths, "empty")[0], env=run_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    xvfb, display = start_xvfb()
    try:
        jobs = {("pd", None): commands(kroplay, paths, "empty")[1]}
        for mode in (None, display) if shapes_only is None else (None,):
            for name in names:
                jobs[(name, mode)] = commands(kroplay, paths, name)[0]
        for pair in pairs:
            for name in pair[:2]:
                jobs[(name, None)] = commands(kroplay, paths, name)[0]
        workers = max(1, (os.cpu_count() or 2) // 2)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            futures = {key: pool.submit(instructions, cmd, key[1],
                                        functions[key[0]] if key[0] in functions and not key[1] else ())
                       for key, cmd in jobs.items()}
            counts = {key: f.result() for key, f in futures.items()}
    finally:
        xvfb.kill()
        xvfb.wait()
    inclusive = {}
    for key, value in counts.items():
        if isinstance(value, tuple):
            counts[key], inclusive[key[0]] = value[0], value[1]
    # The sleeping runs go one at a time, after the counted ones.
    slept = {}
    for shape, (_, a, b, _) in idle:
        for n in (a, b):
            name = "%s-%d" % (shape, n)
            slept[name] = main_thread_idle(commands(kroplay, paths, name)[0])
    failed = []
    print("| measure | without a display | on Xvfb |")
    print("|---|---|---|")
    for name in names if shapes_only is None else ():
        row = [counts[(name, mode)] / 1e6 for mode in (None, display)]
        print("| %s, M instructions | %.1f | %.1f |" % (name, row[0], row[1]))
    for mode, label in ((None, "without a display"), (display, "on Xvfb")) if shapes_only is None else ():
        net = {n: counts[("load-%d" % n, mode)] - counts[("empty", mode)] for n in GUARD_LOADS}
        growth = net[4000] / max(net[2000], 1)
        print("| 4,000 over 2,000 boxes (net), %s | %.2f |" % (label, growth))
        if growth > GUARD_GROWTH:
            failed.append("4,000 boxes cost %.2f times 2,000 %s (at most %.1f)" % (growth, label, GUARD_GROWTH))
    for small, large, label in pairs:
        base = counts[("empty", None)]
        growth = (counts[(large, None)] - base) / max(counts[(small, None)] - base, 1)
        judged = small.rsplit("-", 1)[0] not in SHAPES_NOT_JUDGED
        print("| %s (net), without a display%s | %.2f | %.1f M / %.1f M |" % (
            label, "" if judged else ", not judged", growth, (counts[(small, None)] - base) / 1e6,
            (counts[(large, None)] - base) / 1e6))
        if judged and growth > GUARD_PAIR_GROWTH:
            failed.append("%s costs %.2f times (at most %.1f)" % (label, growth, GUARD_PAIR_GROWTH))
        for function, what in SHAPE_FUNCTIONS.get(small.rsplit("-", 1)[0], ()) if small in inclusive else ():
            a, b = inclusive[small][function], inclusive[large][function]
            growth = b / max(a, 1)
            row = "%s, %s (`%s`)" % (label, what, function)
            print("| %s | %.2f | %.2f M / %.2f M |" % (row, growth, a / 1e6, b / 1e6))
            if not a:  # renamed, or folded into its callers: the row would judge nothing
                failed.append("%s: no instructions of `%s` in the run of %s" % (row, function, small))
            elif growth > GUARD_PAIR_GROWTH:
                failed.append("%s cost %.2f times (at most %.1f)" % (row, growth, GUARD_PAIR_GROWTH))
    for shape, (_, a, b, what) in idle:
        for n in (a, b):
            asleep, wall, status = slept["%s-%d" % (shape, n)]
            print("| %d %s, seconds the main thread slept (wall time) | %.2f (%.2f) |" % (n, what, asleep, wall))
            if status != 0:
                failed.append("a run of %d %s ended with the status %d" % (n, what, status))
            elif asleep > GUARD_IDLE:
                failed.append("a run of %d %s slept %.2f s before it ended (at most %.1f)" % (n, what, asleep, GUARD_IDLE))
    startup = counts[("empty", None)] / max(counts[("pd", None)], 1)
    if shapes_only is not None:
        startup = 0
    print("| start-up over Pd's (empty document, Pd %.1f M) | %.1f |" % (counts[("pd", None)] / 1e6, startup))
    if startup > GUARD_STARTUP:
        failed.append("start-up costs %.1f times Pd's (at most %.0f)" % (startup, GUARD_STARTUP))
    for text in failed:
        print("peers guard: FAILED: " + text)
    if not failed:
        print("peers guard: passed")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kroplay")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--skip-callgrind", action="store_true")
    ap.add_argument("--messages-only", action="store_true", help="only the instructions of the message cases")
    ap.add_argument("--guard", action="store_true", help="instructions only: fail on super-linear loads or a heavy start-up")
    ap.add_argument("--shapes", help="with --guard: count only these shapes (comma-separated names of SHAPES)")
    ap.add_argument("--workdir")
    args = ap.parse_args()
    kroplay = os.path.abspath(args.kroplay)
    needed = ("pd", "valgrind") if args.guard else ("pd", "hyperfine") + (() if args.skip_callgrind else ("valgrind",))
    for tool in needed:
        if not shutil.which(tool):
            sys.exit("peers: %s is not installed (bench/peers/run.sh installs it)" % tool)
    folder = args.workdir or tempfile.mkdtemp(prefix="peers.")
    os.makedirs(folder, exist_ok=True)
    paths = write_cases(folder, args.guard)
    kroplay = stage_program(kroplay, folder)
    if args.guard:
        status = guard(kroplay, paths, args.shapes.split(",") if args.shapes else None)
        if not args.workdir:
            shutil.rmtree(folder, ignore_errors=True)
        sys.exit(status)

    load_names = ["empty"] + ["load-%d" % n for n in LOADS]
    if args.messages_only:
        print_messages(kroplay, paths)
        return
    times = hyperfine(kroplay, paths, load_names, args.runs, folder)
    print_net_table("Start-up and loading (hyperfine, %d runs, median wall time, ms)" % args.runs, "net",
                    {name: (times[("kroplay", name)][0], times[("pd", name)][0]) for name in load_names}, "%.1f")
    print_net_table("Start-up and loading (the same runs, mean CPU time, user + system, ms)", "net",
                    {name: (times[("kroplay", name)][1], times[("pd", name)][1]) for name in load_names}, "%.1f")
    rss = {name: tuple(max_rss_kb(c) for c in commands(kroplay, paths, name)) for name in load_names}
    print_net_table("Peak memory (max RSS, KB)", "growth", rss, "%d")

    if args.skip_callgrind:
        return
    print("\n## Instructions (callgrind, whole process)\n")
    print("| measure | kroplay | Pd | ratio |")
    print("|---|---|---|---|")
    counts = {}
    for name in load_names:
        kro, pd = commands(kroplay, paths, name)
        counts[name] = (instructions(kro), instructions(pd))
    for name in load_names:
        k, d = counts[name]
        print("| %s, whole run | %d | %d | %.2f |" % (name, k, d, k / d))
    for n in LOADS:
        k = (counts["load-%d" % n][0] - counts["empty"][0]) / 1e6
        d = (counts["load-%d" % n][1] - counts["empty"][1]) / 1e6
        print("| load-%d net, M instructions | %.1f | %.1f | %.2f |" % (n, k, d, k / d))
    k10 = counts["load-10000"][0] - counts["empty"][0]
    k5 = counts["load-5000"][0] - counts["empty"][0]
    d10 = counts["load-10000"][1] - counts["empty"][1]
    d5 = counts["load-5000"][1] - counts["empty"][1]
    print("| 10,000 over 5,000 (net instructions) | %.2f | %.2f | |" % (k10 / k5, d10 / d5))
    print_messages(kroplay, paths)
    print_abstractions_and_scripts(kroplay, paths)


if __name__ == "__main__":
    main()
