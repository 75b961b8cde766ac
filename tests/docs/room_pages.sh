#!/bin/bash
# room_pages.sh SOURCE - the pages of docs/rooms/ are what the files of SOURCE/src
# make, and the check names a file that lacks its opening comment and a stale page.
set -u
source=$1
python3 "$source/scripts/room-pages" --root "$source" --check || exit 1
# A small tree, its pages made; then a file comes with its opening comment (the
# page is stale) and one without.
stage=$(mktemp -d /tmp/kro_roompages_XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/src/kernel/win"
printf '// atom.cpp - the atom accessors.\n//\n// More.\nint x;\n' >"$stage/src/kernel/atom.cpp"
python3 "$source/scripts/room-pages" --root "$stage" || { echo "no pages written for a sound tree"; exit 1; }
python3 "$source/scripts/room-pages" --root "$stage" --check || { echo "fresh pages said stale"; exit 1; }
printf '// clock.cpp - clocks.\n' >"$stage/src/kernel/clock.cpp"
printf 'int y;\n' >"$stage/src/kernel/win/bare.cpp"
out=$(python3 "$source/scripts/room-pages" --root "$stage" --check) && { echo "a file without an opening comment passed"; exit 1; }
for line in "src/kernel/win/bare.cpp: does not open" "docs/rooms/kernel.md: not what the files make (clock.cpp)" \
            "regenerate the pages: python3 scripts/room-pages"; do
  grep -qF "$line" <<<"$out" || { echo "the check does not say \"$line\":"; echo "$out"; exit 1; }
done
exit 0
