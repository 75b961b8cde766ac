#!/usr/bin/env bash
# run_patchers.sh - runs documents of the end-to-end corpus through the
# Windows program under wine, each as tests/patchers/run_patcher.sh runs it on
# Linux (its own application folder with interfaces/ and lib/ beside the
# program, the console lines compared with "name.expected").
#
#   run_patchers.sh WINE KROPLAY_EXE PATCHER...
#
# Run on an X server (the test wraps it in xvfb-run): the wine server of
# WINEPREFIX is started here and stays up for all the documents (one start-up
# of the session instead of one per document) and goes at the end. A prefix
# that does not exist yet is made first, on this display, so that its
# programs use the X11 driver. Every document runs; the status is 1 when any
# failed.
set -u

if [ $# -lt 3 ]; then
  echo "usage: run_patchers.sh WINE KROPLAY_EXE PATCHER..." >&2
  exit 2
fi
wine=$1
program=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../../patchers/run_patcher.sh"

. "$(dirname "$0")/winesession.sh"

failed=0
for patcher in "$@"; do
  if KRO_PATCHER_EMULATOR="$wine" KRO_PATCHER_DISPLAY="$DISPLAY" bash "$runner" "$program" "$patcher"; then
    echo "passed: $(basename "$patcher")"
  else
    failed=1
  fi
done
exit "$failed"
