#!/usr/bin/env bash
# check_exports.sh - keeps the stub library's exports clear of the names the
# program's libraries define.
#
#   check_exports.sh STUB PROGRAM...
#
# STUB is the built libkroapi.so.1, PROGRAMs the programs whose libraries are
# checked (kroplay and the test programs). Fails when a library such a
# program loads defines a name the stub exports: the dynamic loader would
# give an external that library's function instead of the stub's trampoline
# (the clash that makes error and clock_gettime kro_error and
# kro_clock_gettime).
# Besides the libraries the programs are linked with, the X11 libraries the
# toolkit opens at run time are checked when they are installed.
set -u
if [ $# -lt 2 ]; then
  echo "usage: check_exports.sh STUB PROGRAM..." >&2
  exit 2
fi
stub=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/kroexports.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

defined_names() { nm -D --defined-only "$1" 2>/dev/null | awk '{print $3}' | sed 's/@.*//' | sort -u; }

# The stub's exports against every library the programs load.
defined_names "$stub" | grep -vx 'KROAPI_1' >"$work/stub"
for program in "$@"; do
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
done | sort -u >"$work/libraries"
for x11 in libX11.so.6 libXext.so.6 libXrandr.so.2 libXinerama.so.1 libXcursor.so.1 libGL.so.1; do
  ldconfig -p | awk -v n="$x11" '$1 == n {print $NF; exit}'
done >>"$work/libraries"
while read -r library; do
  [ -f "$library" ] || continue
  clash=$(comm -12 "$work/stub" <(defined_names "$library"))
  if [ -n "$clash" ]; then
    echo "check_exports: $library also defines names the stub exports:"
    echo "$clash" | sed 's/^/  /'
    failed=1
  fi
done <"$work/libraries"
[ "$failed" -eq 0 ] && echo "check_exports: $(wc -l <"$work/stub") stub exports, $(wc -l <"$work/libraries") libraries, no clash"
exit "$failed"
