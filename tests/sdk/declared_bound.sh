#!/usr/bin/env bash
# declared_bound.sh - every function the installed headers declare can be
# called by an external: it links against the stub and loads.
#
#   declared_bound.sh BUILD
#
# Installs the build folder BUILD into a fresh prefix P (cmake --install),
# lists every function that P/include/kro.h declares (the C compiler's own
# list of prototypes, so nothing is guessed from the text), and links one
# reference to each into a library with -Wl,-z,defs against P/lib's stub:
# a declared name the stub does not export fails the test, named with its
# header. A function the program keeps for itself belongs in its room's own
# header, not in the installed ones.
set -u
export LC_ALL=C
if [ $# -ne 1 ]; then
  echo "usage: declared_bound.sh BUILD" >&2
  exit 2
fi
build=$1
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
count=$(wc -l <"$root/declared")
[ "$count" -gt 1000 ] || { echo "declared_bound: only $count declarations found"; exit 1; }

failed=0
# One reference to every declared name, linked without the C
# library: a name that only the C library defines (warn) would reach the C
# library's function from an external, not the program's.
cp "$root/declared" "$root/checked"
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
[ "$failed" -eq 0 ] && echo "declared_bound: $(wc -l <"$root/checked") declared names link against the stub"
exit "$failed"
