#!/bin/bash
# user_windows.sh KROPLAY - windows the user asks for are not held by the
# limit on windows a document's automatic work opens, even when the request
# is carried out a queue turn after the user's event, on the X server of
# $DISPLAY (run under xvfb-run).
#
# user_windows/opens.kropat opens 34 subpatcher windows as it loads: 32 open,
# two are refused with a line each. Keys then typed into its window ask for
# two more: a (pcontrol "open" of [p userp]) and b (thispatcher "front" in
# [p userf]). Both windows must open, and no line may refuse them.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
limit=90

for tool in xdotool timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "user_windows: $tool is missing (Debian package ${tool/timeout/coreutils})" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "user_windows: no DISPLAY (run it under xvfb-run)" >&2
  exit 1
fi

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home"
cp "$here/user_windows/opens.kropat" "$work/"
out=$work/out

HOME=$work/home XDG_CONFIG_HOME=$work/home/.config timeout $limit "$kroplay" --console-stdout "$work/opens.kropat" \
  >"$out" 2>"$work/err" &
pid=$!

# wait_for WHAT COMMAND...: runs the command until it succeeds, up to the
# time limit; fails saying what it waited for.
wait_for() {
  local what=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $end ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "user_windows: FAIL: no $what" >&2
      sed 's/^/  console: /' "$out" >&2
      tail -n 20 "$work/err" | sed 's/^/  stderr: /' >&2
      exit 1
    fi
    sleep 0.2
  done
}

refusals() { grep -c "not opened: 32 windows opened by documents' automatic work are open already" "$out"; }
two_refused() { [ "$(refusals)" -ge 2 ]; }
wait_for "refusal of the document's 33rd and 34th windows" two_refused
wait_for "window of the document" xdotool search --name '^opens$'
window=$(xdotool search --name '^opens$' | head -n 1)

# type KEY TITLE: types the key into the document's window until the window
# of that title is shown (a key typed before the window took the focus is
# lost, and typing it again asks for the same window).
type_until() {
  local key=$1 title=$2
  local end=$((SECONDS + limit))
  until xdotool search --onlyvisible --name "^\[$title\]\$" >/dev/null 2>&1; do
    if [ $SECONDS -ge $end ] || grep -q "window: $title: not opened" "$out"; then
      echo "user_windows: FAIL: the user's window $title did not open" >&2
      sed 's/^/  console: /' "$out" >&2
      exit 1
    fi
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key "$key"
    sleep 1
  done
}
type_until a userp
type_until b userf

if [ "$(refusals)" -ne 2 ]; then
  echo "user_windows: FAIL: windows refused besides the document's 33rd and 34th" >&2
  sed 's/^/  console: /' "$out" >&2
  exit 1
fi
echo "user_windows: the user's windows open beside 32 opened by the document's load"
