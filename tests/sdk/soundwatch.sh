#!/usr/bin/env bash
# soundwatch.sh - runs the end-to-end document file_services.kropat through
# kroplay (as its patcher test does), keeps the folder the test external
# wrote, and reads the samples of its WAVE file with JUCE's reader.
#
#   soundwatch.sh KROPLAY PATCHER WAVCHECK
set -u
if [ $# -ne 3 ]; then
  echo "usage: soundwatch.sh KROPLAY PATCHER WAVCHECK" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
kept=$(mktemp -d "${TMPDIR:-/tmp}/krosoundwatch.XXXXXX") || exit 1
trap 'rm -rf "$kept"' EXIT
KRO_PATCHER_KEEP="$kept" bash "$here/../patchers/run_patcher.sh" "$1" "$2" || exit 1
exec "$3" "$kept/soundwatch/six.wav"
