#!/usr/bin/env bash
# second_instance.sh - one instance of the Windows program runs: a second
# start hands its documents to the running one and ends at once with 0.
#
#   second_instance.sh KROPLAY_EXE
#
# Run by run_on_display.sh --script, which names wine in KRO_PATCHER_EMULATOR.
# The first instance opens first.kropat (it prints "first" and stays in its
# window); the second start names second.kropat, which the first instance
# opens: it prints "second" and quits the run.
set -u

wine=$KRO_PATCHER_EMULATOR
program=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/kroinstance.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir "$root/app"
cp "$program" "$root/app/kroplay.exe" || exit 1
ln -s "$(cd "$(dirname "$program")" && pwd)/interfaces" "$root/app/interfaces"

# Under wine on a busy machine the program can take long to start (a second
# start before the first holds the instance lock would itself be the first):
# the second waits for the first's line, up to three minutes.
: >"$root/first"
"$wine" "$root/app/kroplay.exe" --console-stdout "$here/first.kropat" </dev/null >>"$root/first" 2>&1 &
first=$!
started=$SECONDS
until grep -q '^first' "$root/first"; do
  if ! kill -0 "$first" 2>/dev/null; then
    wait "$first"
    echo "second_instance: the first instance ended with $? before it printed first; it wrote:"; cat "$root/first"
    exit 1
  fi
  if [ $((SECONDS - started)) -ge 180 ]; then
    echo "second_instance: the first instance printed nothing in 180 s; it wrote:"; cat "$root/first"
    kill "$first"
    exit 1
  fi
  sleep 0.5
done

timeout 60 "$wine" "$root/app/kroplay.exe" --console-stdout "$here/second.kropat" </dev/null >"$root/second" 2>&1
status=$?
for _ in $(seq 120); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.5
done

failed=0
if [ "$status" -ne 0 ] || [ -s "$root/second" ]; then
  echo "second_instance: the second start answered $status and wrote:"; cat "$root/second"
  failed=1
fi
if kill -0 "$first" 2>/dev/null; then
  echo "second_instance: the first instance did not quit"
  kill "$first"
  failed=1
fi
lines=$(tr -d '\r' <"$root/first" | grep -v '^No midi driver folder or default driver$' | sed 's/[[:space:]]*$//')
if [ "$lines" != "$(printf 'first\nsecond')" ]; then
  echo "second_instance: the first instance printed:"; echo "$lines"
  failed=1
fi
exit $failed
