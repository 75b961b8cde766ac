#!/bin/bash
# make_locales.sh FOLDER NAME... - compiles the locales NAME (language_TERRITORY.CHARSET,
# e.g. de_DE.ISO-8859-1) into FOLDER with localedef, for a run with LOCPATH=FOLDER: the
# system's own locales are neither needed nor changed. A locale already in FOLDER is kept.
# Fails, naming the Debian package, when localedef or a locale's sources are missing.
set -u
folder=$1
shift
sources=/usr/share/i18n
if ! command -v localedef >/dev/null; then
  echo "make_locales: localedef is missing (Debian package libc-bin)" >&2
  exit 1
fi
mkdir -p "$folder" || exit 1
for name in "$@"; do
  [ -e "$folder/$name/LC_CTYPE" ] && continue
  input=${name%%.*}
  charmap=${name#*.}
  if [ ! -f "$sources/locales/$input" ] || ! ls "$sources/charmaps/$charmap"* >/dev/null 2>&1; then
    echo "make_locales: no sources for $name under $sources (Debian package locales)" >&2
    exit 1
  fi
  # Into a private name first, so that runs in parallel never see half a locale.
  work="$folder/.$name.$$"
  if ! localedef -c -i "$input" -f "$charmap" "$work" 2>"$work.log" && [ ! -e "$work/LC_CTYPE" ]; then
    echo "make_locales: localedef could not make $name:" >&2
    cat "$work.log" >&2
    rm -rf "$work" "$work.log"
    exit 1
  fi
  rm -f "$work.log"
  mv -T "$work" "$folder/$name" 2>/dev/null || rm -rf "$work"
done
