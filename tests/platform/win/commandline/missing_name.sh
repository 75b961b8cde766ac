#!/usr/bin/env bash
# missing_name.sh - a name on the Windows program's command line that names
# no file is said where a Windows user looks: the console window comes up
# with the line "kroplay: <name>: no such file" (mirrored to standard output
# here), besides standard error.
#
#   missing_name.sh KROPLAY_EXE
#
# Run by run_on_display.sh --script, which names wine in KRO_PATCHER_EMULATOR.
set -u

wine=$KRO_PATCHER_EMULATOR
program=$1
here=$(cd "$(dirname "$0")" && pwd)
name=missing_name
. "$here/../wineapp.sh"

cd "$root" || exit 1
"$wine" "$root/app/kroplay.exe" --console-stdout nosuch.kropat </dev/null >"$root/out" 2>"$root/err" &
pid=$!
line="kroplay: nosuch.kropat: no such file"
console_shown() { xwininfo -root -children | grep -q '"Kro": '; }
start=$SECONDS
until tr -d '\r' <"$root/out" | grep -qx "$line" && console_shown; do
  if ! kill -0 "$pid" 2>/dev/null || [ $((SECONDS - start)) -ge 180 ]; then
    echo "missing_name: no console window with the line \"$line\" (the program $(kill -0 "$pid" 2>/dev/null && echo 'still runs' || echo 'ended'));"
    echo "standard output:"; cat "$root/out"; echo "standard error:"; cat "$root/err"
    exit 1
  fi
  sleep 0.5
done
grep -q "$line" "$root/err" || { echo "missing_name: standard error does not say \"$line\""; cat "$root/err"; exit 1; }
exit 0
