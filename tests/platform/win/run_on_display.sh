#!/usr/bin/env bash
# run_on_display.sh - runs one Windows program under wine on the X server of
# DISPLAY (the test wraps it in xvfb-run), in the wine prefix WINEPREFIX.
#
#   run_on_display.sh WINE PROGRAM [ARGUMENT...]
#   run_on_display.sh WINE --script SCRIPT [ARGUMENT...]
#
# The second form runs a script of tests/patchers (run_patcher.sh and the
# scripts over it) with bash instead, the program it names run through wine
# on this display (KRO_PATCHER_EMULATOR, KRO_PATCHER_DISPLAY).
# A prefix that does not exist yet is made first, on this display, so that its
# programs use the X11 driver. The prefix's server is started here and goes at
# the end; the session's service processes started with it hold /dev/null,
# not the test's output. The status is the program's.
set -u

if [ $# -lt 2 ]; then
  echo "usage: run_on_display.sh WINE [--script] PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
wine=$1
shift
. "$(dirname "$0")/winesession.sh"
if [ "$1" = --script ]; then
  shift
  KRO_PATCHER_EMULATOR="$wine" KRO_PATCHER_DISPLAY="$DISPLAY" bash "$@"
else
  "$wine" "$@"
fi
