#!/usr/bin/env python3
"""windows.py - how soon kroplay's document window appears, and what an idle
window costs, under a private Xvfb.

Each run starts its own Xvfb (-displayfd), starts kroplay on one document and
polls `xwininfo -root -tree` until the document's window (named after the
file) is mapped; the time from the start of kroplay to then is the appearance
time. For the idle cases the window is then left alone for 5 s, and the CPU
time of the whole process (user + system, /proc/<pid>/stat) over the next
10 s gives the idle load in % of one core. kroplay is killed after each run.

Cases:
  empty       a document without boxes (appearance and idle)
  demo        examples/demo.kropat (appearance and idle)
  chain-N     N "+ 1" boxes in a chain, N = 1,000 and 10,000 (appearance;
              the 10,000 one gets 60 s)

Usage: windows.py KROPLAY [--runs N] [--cases empty,demo,chain-1000,...]
Needs Xvfb (xvfb) and xwininfo (x11-utils). Never part of the tests.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

IDLE_SETTLE_S = 5
IDLE_MEASURE_S = 10
TIMEOUT_S = 60


def chain(n):
    """A document of n "+ 1" boxes, each into the next."""
    boxes, lines = [], []
    for i in range(n):
        boxes.append({"box": {"id": "obj-%d" % (i + 1), "kroclass": "newobj", "text": "+ 1",
                              "numinlets": 2, "numoutlets": 1,
                              "patching_rect": [20.0 + (i % 50) * 60, 120.0 + (i // 50) * 30, 60.0, 22.0]}})
        if i:
            lines.append({"patchline": {"source": ["obj-%d" % i, 0], "destination": ["obj-%d" % (i + 1), 0]}})
    return json.dumps({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 800.0, 600.0],
                                   "boxes": boxes, "lines": lines}})


def start_xvfb():
    """A private X server -> (process, display name)."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    if not number.strip():
        sys.exit("windows: Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def window_mapped(env, name):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"%s"' % name in line:
            info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=env, capture_output=True,
                                  text=True).stdout
            if "IsViewable" in info:
                return True
    return False


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(kroplay, document, idle):
    """One run -> (seconds until the window is mapped or None, idle % or None)."""
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    name = os.path.splitext(os.path.basename(document))[0]
    try:
        start = time.monotonic()
        program = subprocess.Popen([kroplay, document], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        appeared = None
        while time.monotonic() - start < TIMEOUT_S and program.poll() is None:
            if window_mapped(env, name):
                appeared = time.monotonic() - start
                break
            time.sleep(0.02)
        load = None
        if appeared is not None and idle:
            time.sleep(IDLE_SETTLE_S)
            before, t0 = cpu_seconds(program.pid), time.monotonic()
            time.sleep(IDLE_MEASURE_S)
            load = 100 * (cpu_seconds(program.pid) - before) / (time.monotonic() - t0)
        program.kill()
        program.wait()
        return appeared, load
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kroplay")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cases", default="empty,demo,chain-1000,chain-10000")
    args = ap.parse_args()
    kroplay = os.path.abspath(args.kroplay)
    here = os.path.dirname(os.path.abspath(__file__))
    folder = tempfile.mkdtemp(prefix="windows.")
    documents = {"demo": os.path.join(here, "..", "..", "examples", "demo.kropat")}
    for case in args.cases.split(","):
        if case == "empty" or case.startswith("chain-"):
            documents[case] = os.path.join(folder, case + ".kropat")
            with open(documents[case], "w") as f:
                f.write(chain(0 if case == "empty" else int(case[6:])))
    print("| case | window appears (median, s) | runs | idle load (median, % of one core) | runs |")
    print("|---|---|---|---|---|")
    for case in args.cases.split(","):
        idle = case in ("empty", "demo")
        results = [run(kroplay, documents[case], idle) for _ in range(args.runs)]
        times = [a for a, _ in results if a is not None]
        loads = [c for _, c in results if c is not None]
        print("| %s | %s | %s | %s | %s |" % (
            case, "%.2f" % statistics.median(times) if times else "not within %d s" % TIMEOUT_S,
            " ".join("%.2f" % t for t in times), "%.1f" % statistics.median(loads) if loads else "-",
            " ".join("%.1f" % c for c in loads)), flush=True)


if __name__ == "__main__":
    main()
