#!/usr/bin/env bash
# run.sh - the Windows program's warm start under wine beside its yardsticks,
# in one loop: `wine cmd /c exit` (wine's own cost of a process), the bare
# window program (barewindow.c: wine's own cost of a windowed start), one or
# more installed layouts of kroplay.exe (`cmake --install build/win --prefix
# P`; their order alternates from round to round) and one or more Linux
# programs (-l, given once for each), all on the same document, on a private Xvfb with openbox and one persistent
# wine session, each run on cores 4 and 5 and timed to its process's exit.
#
#   bash bench/winstart/run.sh [-r ROUNDS] [-d DISPLAY] -l LINUX_KROPLAY [-l ...] P1 [P2 ...]
#
# Prints one line per round, the medians, and round by round the layouts
# less the Linux program and a yardstick; the load average is that of each
# round's end.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=9
display=:169
linux=()
while getopts r:d:l: o; do
  case $o in
    r) rounds=$OPTARG ;;
    d) display=$OPTARG ;;
    l) linux+=("$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ ${#linux[@]} -ge 1 ] ||
  { echo "usage: run.sh [-r ROUNDS] [-d DISPLAY] -l LINUX_KROPLAY [-l ...] P1 [P2 ...]" >&2; exit 2; }
layouts=("$@")

work=$(mktemp -d /tmp/winstart.XXXXXX)
cp "$here/../quit.kropat" "$work/quit.kropat"
x86_64-w64-mingw32-gcc -O2 -o "$work/barewindow.exe" "$here/barewindow.c" -mwindows

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
export WINEPREFIX=$work/prefix WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine)
source "$here/../../tests/platform/win/winesession.sh"
trap '"$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

TIMEFORMAT=%3R
timed() {  # NAME COMMAND...: seconds to the process's exit (to the millisecond), into t.NAME
  local name=$1
  shift
  { time taskset -c 4,5 "$@" >"out.$name" 2>&1 </dev/null; } 2>"t.$name" || true
}
for p in "${layouts[@]}"; do  # warm-up: the session's desktop, the files in the cache
  "$wine" "$p/bin/kroplay.exe" --console-stdout quit.kropat >/dev/null 2>&1 </dev/null || true
done
"$wine" barewindow.exe >/dev/null 2>&1 </dev/null || true

names=(cmd bare)
for i in "${!layouts[@]}"; do names+=("exe$i"); done
for i in "${!linux[@]}"; do names+=("linux$i"); done
for r in $(seq "$rounds"); do
  timed cmd "$wine" cmd /c exit
  timed bare "$wine" barewindow.exe
  order=("${!layouts[@]}")
  if [ $((r % 2)) = 0 ]; then order=($(printf '%s\n' "${order[@]}" | tac)); fi
  for i in "${order[@]}"; do
    timed "exe$i" "$wine" "${layouts[$i]}/bin/kroplay.exe" --console-stdout quit.kropat
  done
  for i in "${!linux[@]}"; do
    timed "linux$i" "${linux[$i]}" --console-stdout quit.kropat
  done
  line="$r"
  for n in "${names[@]}"; do line+=" $n $(cat "t.$n")"; echo "$(cat "t.$n")" >>"all.$n"; done
  echo "$line load $(cut -d' ' -f1 /proc/loadavg)"
done
for i in "${!layouts[@]}"; do
  grep -q bang "out.exe$i" || echo "exe$i (${layouts[$i]}) printed no bang" >&2
done
for n in "${names[@]}"; do
  printf '%s median %s: %s\n' "$n" "$(sort -n "all.$n" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
    "$(tr '\n' ' ' <"all.$n")"
done
# Each later layout against the first, round by round: the median of the differences.
for i in "${!layouts[@]}"; do
  [ "$i" = 0 ] && continue
  printf 'exe%s - exe0, median of the rounds: %s\n' "$i" \
    "$(paste all.exe$i all.exe0 | awk '{print $1 - $2}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
done
# The target round by round: each layout less the first Linux program and
# each yardstick of the same round (at or below 0: within wine's own cost).
for i in "${!layouts[@]}"; do
  for y in cmd bare; do
    printf 'exe%s - (linux0 + %s), median of the rounds: %s\n' "$i" "$y" \
      "$(paste all.exe$i all.linux0 all.$y | awk '{print $1 - $2 - $3}' | sort -n |
         awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
  done
done
for i in "${!layouts[@]}"; do echo "exe$i = ${layouts[$i]}"; done
for i in "${!linux[@]}"; do echo "linux$i = ${linux[$i]}"; done
