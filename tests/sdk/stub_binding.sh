#!/usr/bin/env bash
# stub_binding.sh - how kroplay finds its stub library and binds it, seen
# through recording stand-ins (fakestub.c) that write each call they get to
# "calls.txt" beside themselves.
#
#   stub_binding.sh KROPLAY FAKE PARTIALFAKE LIST
#
# Checks, each with a private copy of the program run without a display:
#   1. with one stand-in beside the program and one on LD_LIBRARY_PATH, the
#      one beside the program gets the calls: "abi_set 1" first, then one
#      setter call per entry of the binding table (LIST), in table order, the names entered twice twice and with the same address;
#      the one on LD_LIBRARY_PATH gets nothing;
#   2. with a stand-in only on LD_LIBRARY_PATH, that one gets the calls;
#   3. a stand-in lacking "abi_set" and "fset_post" gets every other call;
#   4. with no stub anywhere the program starts and ends as usual.
set -u
if [ $# -ne 4 ]; then
  echo "usage: stub_binding.sh KROPLAY FAKE PARTIALFAKE LIST" >&2
  exit 2
fi
program=$1 fake=$2 partial=$3 list=$4
root=$(mktemp -d "${TMPDIR:-/tmp}/krostub.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "stub_binding: $*"; failed=1; }

# The setter calls the table makes, in order: one per entry of the list.
awk '/^[[:space:]]*(#|$)/ || /^group / {next} {print "fset_" $1}' "$list" >"$root/expected"

# A fresh folder holding the program (and, when given, a stand-in beside it).
stage() {
  local dir=$root/$1
  mkdir -p "$dir" "$dir/home"
  ln "$program" "$dir/kroplay" 2>/dev/null || cp "$program" "$dir/kroplay"
  [ -n "${2:-}" ] && cp "$2" "$dir/libkroapi.so.1"
  echo "$dir"
}

# Runs a staged program with LD_LIBRARY_PATH set to $2 (may be empty).
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$1/home" XDG_CONFIG_HOME="$1/home" LD_LIBRARY_PATH="$2" \
    timeout -k 5 60 "$1/kroplay" </dev/null >"$1/stdout" 2>"$1/stderr"
  local status=$?
  [ "$status" -eq 0 ] || fail "$(basename "$1"): kroplay exited with status $status: $(head -c 2000 "$1/stderr")"
}

# Compares the calls recorded in $1/calls.txt with the expected ones ($2:
# whether "abi_set 1" comes first; $3: a setter the stand-in lacks).
check_calls() {
  local dir=$1 abi=$2 lacking=${3:-}
  if [ ! -f "$dir/calls.txt" ]; then
    fail "$(basename "$dir"): the stand-in got no call"
    return
  fi
  { [ "$abi" = yes ] && echo "abi_set"; grep -vx "$lacking" "$root/expected"; } >"$dir/want"
  awk '{print $1}' "$dir/calls.txt" >"$dir/got"
  if ! cmp -s "$dir/want" "$dir/got"; then
    fail "$(basename "$dir"): the calls differ from the table"
    diff "$dir/want" "$dir/got" | head -20
  fi
  [ "$abi" = yes ] && ! head -1 "$dir/calls.txt" | grep -qx 'abi_set 1' && fail "$(basename "$dir"): abi_set did not get 1"
  # Every address is given, and a name bound twice gets the same address twice.
  awk '$2 == "(nil)" || $2 == "" {bad = 1} $1 in seen && seen[$1] != $2 {bad = 1} {seen[$1] = $2} END {exit bad}' \
    "$dir/calls.txt" || fail "$(basename "$dir"): a setter got a null or a second, different address"
}

elsewhere=$root/elsewhere
mkdir -p "$elsewhere"
cp "$fake" "$elsewhere/libkroapi.so.1"

# 1. Beside the program wins over LD_LIBRARY_PATH.
dir=$(stage beside "$fake")
run "$dir" "$elsewhere"
check_calls "$dir" yes
[ -f "$elsewhere/calls.txt" ] && fail "beside: the stand-in on LD_LIBRARY_PATH was called as well"
twice=$(awk '/^[[:space:]]*(#|$)/ || /^group / {next} {print $1}' "$list" | sort | uniq -d | wc -l)
[ "$twice" -eq 6 ] || fail "the table enters $twice names twice, not 6"

# 2. Found by its soname.
dir=$(stage soname)
run "$dir" "$elsewhere"
check_calls "$elsewhere" yes
rm -f "$elsewhere/calls.txt"

# 3. An older stub without abi_set and fset_post.
dir=$(stage partial "$partial")
run "$dir" ""
check_calls "$dir" no fset_post

# 4. No stub at all.
dir=$(stage none)
run "$dir" ""

[ "$failed" -eq 0 ] && echo "stub_binding: $(wc -l <"$root/expected") setter calls checked in four set-ups"
exit "$failed"
