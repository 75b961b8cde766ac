#!/usr/bin/env bash
# declared_bound.sh - every function the installed headers declare can be
# called by an external: it links against the stub and loads.
#
#   declared_bound.sh BUILD PENDING
#
# Installs the build folder BUILD into a fresh prefix P (cmake --install),
# lists every function that P/include/kro.h declares (the C compiler's own
# list of prototypes, so nothing is guessed from the text), and links one
# reference to each into a library with -Wl,-z,defs against P/lib's stub:
# a declared name the stub does not export fails the test, named with its
# header. PENDING lists, one a line, the names still declared without being
# bound (each to be bound or moved out of the installed headers); a listed
# name that is bound now, or no longer declared, fails too, so the list only
# shrinks.
set -u
export LC_ALL=C
if [ $# -ne 2 ]; then
  echo "usage: declared_bound.sh BUILD PENDING" >&2
  exit 2
fi
build=$1 pending=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/krodeclared.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 || { cat "$root/install.log"; exit 1; }

# The prototypes the compiler saw, less the C library's.
printf '#include "kro.h"\n' >"$root/all.c"
cc -std=gnu11 -fsyntax-only -aux-info "$root/aux" -I"$prefix/include" "$root/all.c" || exit 1
grep -F "$prefix/include/" "$root/aux" | grep ' extern ' \
  | sed -E 's|^/\* [^ ]*/include/([^:]*):[0-9]+:.. \*/ extern (.*)$|\1\t\2|' \
  | perl -ne 'chomp; my ($h, $d) = split /\t/; print "$1\t$h\n" if $d =~ /^.*?\b([A-Za-z_]\w*) \((?!\*)/' \
  | sort -u -k1,1 >"$root/declared"
grep -v '^[[:space:]]*\(#\|$\)' "$pending" | sort -u >"$root/pending"
count=$(wc -l <"$root/declared")
[ "$count" -gt 1000 ] || { echo "declared_bound: only $count declarations found"; exit 1; }

failed=0
# One reference to every declared name not pending, linked without the C
# library: a name that only the C library defines (warn) would reach the C
# library's function from an external, not the program's.
join -v1 -t $'\t' "$root/declared" "$root/pending" >"$root/checked"
{
  printf '#include "kro.h"\nvoid *const g_declared[] = {\n'
  cut -f1 "$root/checked" | sed 's/.*/    (void *)\&&,/'
  printf '};\n'
} >"$root/refs.c"
if ! cc -std=gnu11 -shared -fPIC -w -o "$root/refs.so" "$root/refs.c" -I"$prefix/include" \
     -nostdlib -Wl,-z,defs -L"$prefix/lib" -lkroapi 2>"$root/link.log"; then
  grep -o "undefined reference to \`[A-Za-z_0-9]*'" "$root/link.log" | sed "s/.*\`//; s/'$//" | sort -u \
    >"$root/missing"
  if [ ! -s "$root/missing" ]; then
    head -c 3000 "$root/link.log"
    failed=1
  fi
  join -t $'\t' "$root/missing" "$root/checked" | while IFS=$'\t' read -r name header; do
    echo "declared_bound: $name is declared by $header but the stub does not bind it (it would fail at load)"
  done
  [ -s "$root/missing" ] && failed=1
fi
# The pending list holds only names that are declared and not bound.
nm -D --defined-only "$prefix/lib/libkroapi.so.1" | awk '{print $3}' | sed 's/@.*//' | sort -u >"$root/exported"
for stale in $(comm -12 "$root/pending" "$root/exported"); do
  echo "declared_bound: $stale is bound now: take it off $(basename "$pending")"
  failed=1
done
for stale in $(join -v1 "$root/pending" <(cut -f1 "$root/declared")); do
  echo "declared_bound: $stale is no longer declared: take it off $(basename "$pending")"
  failed=1
done
[ "$failed" -eq 0 ] && echo "declared_bound: $(wc -l <"$root/checked") declared names link against the stub," \
  "$(wc -l <"$root/pending") pending"
exit "$failed"
