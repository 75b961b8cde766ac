#!/usr/bin/env python3
"""script_pd.py - the yardstick of bench_script.cpp: Pure Data making n "+ 1"
objects and the n cords of the same ring (each outlet into the next box's
left inlet, the last into the first box's right inlet) by "obj" and
"connect" messages, as its document loader sends them to a canvas. Prints
the mean CPU time (user + system) of five runs for n = 5,000 and 10,000,
less that of the document that only quits.

    python3 bench/peers/script_pd.py
"""
import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import Patch, quitting_start  # noqa: E402

RUNS = 5


def ring(n):
    p = Patch()
    quitting_start(p)
    first = len(p.boxes)
    for i in range(n):
        p.box("+ 1", 20 + (i % 50) * 60, 120 + (i // 50) * 30, 2, 1)
    for i in range(n):
        last = i == n - 1
        p.cord(first + i, 0, first + (0 if last else i + 1), 1 if last else 0)
    return p


def cpu_ms(path):
    total = 0.0
    for _ in range(RUNS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(["pd", "-nogui", "-noaudio", "-nomidi", "-batch", "-open", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        total += (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return total / RUNS * 1000


def main():
    folder = tempfile.mkdtemp(prefix="script-pd.")
    paths = {}
    for name, patch in (("empty", ring(0)), ("5000", ring(5000)), ("10000", ring(10000))):
        paths[name] = os.path.join(folder, name + ".pd")
        with open(paths[name], "w") as f:
            f.write(patch.pd())
    empty = cpu_ms(paths["empty"])
    for n in ("5000", "10000"):
        print("pd make and connect %s: %.0f ms CPU (net of %.0f ms start-up)" % (n, cpu_ms(paths[n]) - empty, empty))


if __name__ == "__main__":
    main()
