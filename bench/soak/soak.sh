#!/usr/bin/env bash
# soak.sh - windows and documents opened and closed in a loop for a long
# time, with the program's memory and server resources measured as it goes.
#
#   soak.sh KROPLAY [ROUNDS [WARMUP [SAMPLES]]]
#
# Runs KROPLAY on soak.kropat on the X server of DISPLAY (run it under
# xvfb-run, or on a private Xvfb). Each round loads soak_child.kropat, whose
# window opens with a subpatcher's window that opens and closes, and which
# then disposes of itself; the program prints the round's number as each
# round ends.
# After WARMUP rounds (default 100) and then SAMPLES times more (default 8)
# until ROUNDS (default 20000, about an evening) have run, the script
# records, at the first round past each sample point:
#   rss      resident memory of the program (kB, /proc/PID/status VmRSS)
#   fds      open file descriptors (/proc/PID/fd)
#   threads  threads (/proc/PID/task)
#   xres     X resources the server holds for the program's clients, every
#            kind but colormaps, counted through the X-Resource extension
#            (xrescount.c beside this script, compiled here: it needs cc and
#            the Debian packages libx11-dev and libxres-dev)
#   cmaps    X colormaps of the program's clients
# and prints one line per sample. At the end it says whether each measure
# stayed flat: fds and threads no higher than at the first sample, X
# resources and colormaps within one round's worth (a round's windows may be
# open at the moment of a sample), resident memory within max(8 MB, 10 %) of
# the first sample. The status is 0 when all are flat, 1 otherwise, 2 when
# the run could not be made (the program ended, no round came in time).
#
# The short form runs in CI (CMake test soak_short: a few hundred rounds);
# the full form is the default and runs from bench/ (bench/README.md).
set -u

if [ $# -lt 1 ]; then
    echo "usage: soak.sh KROPLAY [ROUNDS [WARMUP [SAMPLES]]]" >&2
    exit 2
fi
program=$1
rounds=${2:-20000}
warmup=${3:-100}
samples=${4:-8}
here=$(cd "$(dirname "$0")" && pwd)
# Longest wait for the next round, in seconds: a round takes far less, so
# running past it means the loop stopped.
stall=${KRO_SOAK_STALL:-120}

if [ -z "${DISPLAY:-}" ]; then
    echo "soak: no DISPLAY (run it under xvfb-run)" >&2
    exit 2
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/krosoak.XXXXXX") || exit 2
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/app" "$root/home/.config"
if ! cc -O -o "$root/xrescount" "$here/xrescount.c" -lX11 -lXRes 2>"$root/cc.log"; then
    echo "soak: xrescount.c does not compile (packages gcc, libx11-dev, libxres-dev):" >&2
    cat "$root/cc.log" >&2
    exit 2
fi
ln "$program" "$root/app/kroplay" 2>/dev/null || cp "$program" "$root/app/kroplay" || exit 2
for r in interfaces docs mididrivers libkroapi.so.1 externals; do
    [ -e "$(dirname "$program")/$r" ] && ln -s "$(cd "$(dirname "$program")" && pwd)/$r" "$root/app/$r"
done
cp "$here/soak.kropat" "$here/soak_child.kropat" "$root/app/"

HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
    "$root/app/kroplay" --console-stdout "$root/app/soak.kropat" </dev/null >"$root/out" 2>"$root/err" &
pid=$!

# The last round the program has printed (0 before the first).
last_round() {
    local n
    n=$(grep -aE '^[0-9]+$' "$root/out" | tail -n 1)
    echo "${n:-0}"
}

# Waits until round $1 has run; false when the program ended or stalled.
wait_round() {
    local want=$1 seen=-1 now since=$SECONDS
    while :; do
        kill -0 "$pid" 2>/dev/null || { echo "soak: the program ended at round $(last_round)" >&2; return 1; }
        now=$(last_round)
        [ "$now" -ge "$want" ] && return 0
        if [ "$now" != "$seen" ]; then
            seen=$now
            since=$SECONDS
        elif [ $((SECONDS - since)) -ge "$stall" ]; then
            echo "soak: no round for $stall s after round $now" >&2
            return 1
        fi
        sleep 0.2
    done
}

# "xres cmaps" of the program's clients.
x_resources() {
    "$root/xrescount" "$pid" | awk '
        $1 == "total" { next }
        $1 == "COLORMAP" { c += $NF; next }
        { x += $NF }
        END { print x + 0, c + 0 }'
}

measure() {
    local rss fds threads
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    threads=$(ls "/proc/$pid/task" | wc -l)
    echo "$rss $fds $threads $(x_resources)"
}

step=$(((rounds - warmup) / samples))
[ "$step" -ge 1 ] || step=1
printf '%8s %10s %6s %8s %6s %6s\n' round rss_kB fds threads xres cmaps
first=
status=0
for ((k = 0; k <= samples; k++)); do
    want=$((warmup + k * step))
    wait_round "$want" || exit 2
    read -r rss fds threads xres cmaps <<<"$(measure)"
    printf '%8s %10s %6s %8s %6s %6s\n' "$(last_round)" "$rss" "$fds" "$threads" "$xres" "$cmaps"
    if [ -z "$first" ]; then
        first=1
        rss0=$rss fds0=$fds threads0=$threads xres0=$xres cmaps0=$cmaps
        continue
    fi
    last_rss=$rss last_fds=$fds last_threads=$threads last_xres=$xres last_cmaps=$cmaps
done

# One round's worth of server resources: the child's two windows and what
# they take, counted generously.
round_x=${KRO_SOAK_ROUND_X:-40}
round_cmaps=4
rss_slack=$((rss0 / 10 > 8192 ? rss0 / 10 : 8192))
verdict() {  # name grown(0/1) detail
    if [ "$2" -eq 0 ]; then echo "soak: $1 flat ($3)"; else echo "soak: $1 grew ($3)"; status=1; fi
}
verdict "resident memory" $((last_rss - rss0 > rss_slack)) "$rss0 kB to $last_rss kB, slack $rss_slack kB"
verdict "file descriptors" $((last_fds > fds0)) "$fds0 to $last_fds"
verdict threads $((last_threads > threads0)) "$threads0 to $last_threads"
verdict "X resources but colormaps" $((last_xres - xres0 > round_x)) "$xres0 to $last_xres"
verdict "X colormaps" $((last_cmaps - cmaps0 > round_cmaps)) "$cmaps0 to $last_cmaps"
if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|JUCE Assertion failure' "$root/err"; then
    echo "soak: the sanitizers or the toolkit reported a fault:"
    cat "$root/err"
    status=1
fi
exit $status
