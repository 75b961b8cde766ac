#!/usr/bin/env bash
# standalone.sh - kroplay with collectives and start-up folders, as a user
# runs it.
#
#   standalone.sh KROPLAY STUB MKCOLL HELLO FIXTURES
#
# KROPLAY and STUB are the built program and libkroapi.so.1, MKCOLL the
# collective writer of the tests (mkcoll.cpp), HELLO the built hello.qzo,
# FIXTURES tests/sdk/fixtures. Each case runs a private copy of the program
# without a display and compares what it prints:
#   1. the program copied as "solo" beside "solo.qzf" plays that collective:
#      its flagged patcher loads and makes "hello solo" from the bundle stored
#      in the collective (written out into the private temporary folder);
#   2. the same collective named on the command line of "kroplay" opens and
#      plays the same way, and a "kroplay" beside "solo.qzf" is not standalone;
#   3. the "extensions" folder beside the program, holding hello.qzo, a
#      patcher and a text file: the patcher opens at start-up, the class is
#      made by name, the text file is left alone.
set -u
if [ $# -ne 5 ]; then
  echo "usage: standalone.sh KROPLAY STUB MKCOLL HELLO FIXTURES" >&2
  exit 2
fi
program=$1 stub=$2 mkcoll=$3 hello=$4 fixtures=$5
root=$(mktemp -d "${TMPDIR:-/tmp}/krosolo.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "standalone: $*"; failed=1; }

# A fresh folder with the program under the name $2, the stub and the
# program's interface files beside it.
stage() {
  local dir=$root/$1
  mkdir -p "$dir/home"
  ln "$program" "$dir/$2" 2>/dev/null || cp "$program" "$dir/$2"
  cp "$stub" "$dir/libkroapi.so.1"
  cp -R "$(dirname "$program")/interfaces" "$dir/interfaces"
  echo "$dir"
}

# Runs $1/$2 with the remaining arguments; checks the exit status and that
# standard output is exactly $expected.
check() {
  local dir=$1 name=$2
  shift 2
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" TMPDIR="$dir" \
        timeout -k 5 60 "$dir/$name" --console-stdout "$@" </dev/null 2>"$dir/stderr")
  local status=$?
  # The MIDI system's start-up line (these stages have no MIDI drivers) is not compared.
  out=$(printf '%s\n' "$out" | grep -v -x 'No midi driver folder or default driver')
  [ "$status" -eq 0 ] || fail "$(basename "$dir"): $name exited with status $status: $(head -c 2000 "$dir/stderr")"
  [ "$out" = "$expected" ] || fail "$(basename "$dir"): $name printed \"$out\", not \"$expected\""
  if ls -d "$dir"/kroplay-* >/dev/null 2>&1; then
    fail "$(basename "$dir"): the private temporary folder stayed after the run"
  fi
}

"$mkcoll" "$root/solo.qzf" "collmain.kropat:JSON:1:$fixtures/collmain.kropat" \
  "hello.qzo:iLaX:0:$fixtures/notes.txt" "hello/executable:0:0:$hello" || { echo "standalone: mkcoll failed"; exit 1; }

# 1. Standalone. Its search path is its collective, which holds no interface
# files, so the program says it has no menus.
dir=$(stage solo solo)
cp "$root/solo.qzf" "$dir/solo.qzf"
expected=$(printf 'no interfaces folder, you are in serious trouble!\nhello solo')
check "$dir" solo
expected="hello solo"

# 2. Opened by name; not standalone under another name.
dir=$(stage byname kroplay)
cp "$root/solo.qzf" "$dir/solo.qzf"
check "$dir" kroplay "$dir/solo.qzf"
expected=""
check "$dir" kroplay

# 3. The extensions folder.
dir=$(stage startupfolders kroplay)
mkdir -p "$dir/extensions"
cp "$hello" "$fixtures/opened.kropat" "$fixtures/notes.txt" "$dir/extensions/"
expected=$(printf 'opened \nhello ext')  # print of a message without atoms ends in a blank
check "$dir" kroplay "$fixtures/usesext.kropat"

[ "$failed" -eq 0 ] && echo "standalone: solo, by name and the extensions folder all ran"
exit "$failed"
