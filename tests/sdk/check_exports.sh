#!/usr/bin/env bash
# check_exports.sh - keeps the stub library and the program's binding table in
# step with the code.
#
#   check_exports.sh KROLIB STUB NOTBUILT PROGRAM...
#
# KROLIB is the kro library (libkro.a), STUB the built libkroapi.so.1,
# NOTBUILT src/files/bindingtable_notbuilt.list, PROGRAMs the programs whose
# libraries are checked (kroplay and the test programs). Fails when
#   - the kro library defines a name of the "not yet built" list (delete its
#     line there, so the program binds it), or
#   - a library such a program loads defines a name the stub exports: the
#     dynamic loader would give an external that library's function instead
#     of the stub's trampoline (the clash that makes error and clock_gettime
#     kro_error and kro_clock_gettime).
# Besides the libraries the programs are linked with, the X11 libraries the
# toolkit opens at run time are checked when they are installed.
set -u
if [ $# -lt 4 ]; then
  echo "usage: check_exports.sh KROLIB STUB NOTBUILT PROGRAM..." >&2
  exit 2
fi
krolib=$1 stub=$2 notbuilt=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/kroexports.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

defined_names() { nm -D --defined-only "$1" 2>/dev/null | awk '{print $3}' | sed 's/@.*//' | sort -u; }

# The names the kro library defines, and the not-yet-built ones among them.
nm --defined-only -g "$krolib" 2>/dev/null | awk 'NF == 3 {print $3}' | sort -u >"$work/defined"
grep -v '^#' "$notbuilt" | grep -v '^[[:space:]]*$' | sort -u >"$work/notbuilt"
comm -12 "$work/defined" "$work/notbuilt" >"$work/built_now"
if [ -s "$work/built_now" ]; then
  echo "check_exports: the kro library now defines names of $(basename "$notbuilt"); delete them there:"
  sed 's/^/  /' "$work/built_now"
  failed=1
fi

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
