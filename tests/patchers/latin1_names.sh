#!/bin/bash
# latin1_names.sh KROPLAY - documents whose names are not UTF-8 on disk, as
# another program made them, open by the bytes of their names. The document
# is tests/patchers/locale/opened.kropat (it prints "opened" and ends the
# run), copied here under such names.
#
# Cases:
#   folder: named on the command line in a folder "caf\xe9" (Latin-1);
#   name: named on the command line as "\xfcbung.kropat" (Latin-1), under
#     de_DE.ISO-8859-1 and under C;
#   search path: found by name (latin1_found) as an abstraction of another document, in a
#     folder "caf\xe9" of the application folder (through run_patcher.sh,
#     which links the folders beside a document into that folder).
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "$kroplay")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
bash "$here/../support/make_locales.sh" "$build/locales" de_DE.ISO-8859-1 || exit 1
export LOCPATH=$build/locales

latin1_folder="$work/caf"$'\xe9'
mkdir -p "$latin1_folder" "$work/home"
cp "$here/locale/opened.kropat" "$latin1_folder/opened.kropat"
cp "$here/locale/opened.kropat" "$latin1_folder/"$'\xfc'"bung.kropat"

# opens NAME DOCUMENT [ENV...] - the program run without a display on DOCUMENT
# must print "opened" and end with the status 0.
opens() {
  local name=$1 document=$2 out status
  shift 2
  out=$(env -u DISPLAY "$@" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    timeout -k 5 60 "$kroplay" --console-stdout "$document" 2>"$work/err" | grep -v '^alsaseq: ')
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ] || [ "$out" != "opened " ]; then
    echo "latin1_names: $name: status $status, lines:" >&2
    printf '%s\n' "$out" >&2
    cat "$work/err" >&2
    failed=1
  fi
}

opens folder "$latin1_folder/opened.kropat"
opens "name under de_DE.ISO-8859-1" "$latin1_folder/"$'\xfc'"bung.kropat" LANG=de_DE.ISO-8859-1 LC_ALL=de_DE.ISO-8859-1
opens "name under C" "$latin1_folder/"$'\xfc'"bung.kropat" LANG=C LC_ALL=C

# The search path: top.kropat holds a box "latin1_found", found in caf\xe9/.
mkdir -p "$work/search/caf"$'\xe9'
cp "$here/locale/opened.kropat" "$work/search/caf"$'\xe9'/latin1_found.kropat
printf '%s\n' '{"patcher":{"fileversion":1,"description":"made by latin1_names.sh","boxes":[{"box":{"id":"obj-1","kroclass":"newobj","text":"latin1_found","patching_rect":[30.0,20.0,100.0,22.0]}}],"lines":[]}}' \
  >"$work/search/top.kropat"
printf 'opened \n' >"$work/search/top.expected"
bash "$here/run_patcher.sh" "$kroplay" "$work/search/top.kropat" || failed=1
exit $failed
