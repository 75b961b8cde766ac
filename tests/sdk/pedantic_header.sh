#!/usr/bin/env bash
# pedantic_header.sh - kro.h compiles without a warning for plug-in authors.
#
#   pedantic_header.sh SOURCE
#
# Compiles a small external against the interface headers of the source tree
# SOURCE (the ones the SDK installs) with -Wall -Wextra -pedantic -Werror, as
# C99, C11, C17 and C++17, with gcc and clang, with kro.h alone, after
# <error.h> and before it. The external registers its methods with
# KRO_METHOD, names its entry point with KRO_EXT_MAIN and calls
# clock_gettime both ways. A compiler that is not
# installed is skipped and named.
# Then, with gcc: every installed header alone, as C11, without a warning; an
# author's own plain "int main(void *)" after kro.h still draws -Wmain (the
# header leaves the author's warnings alone); and as C++14 kro.h stops with
# the standard it needs.
set -u
if [ $# -ne 1 ]; then
  echo "usage: pedantic_header.sh SOURCE" >&2
  exit 2
fi
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kropedantic.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
includes=(-I"$source/include")
for d in "$source"/include/*/; do includes+=(-I"$d"); done

# The probe writes its entry point with KRO_EXT_MAIN, as the examples do.
body='
#include <time.h>
typedef struct _probe { t_object p_obj; kro_int p_n; } t_probe;
static t_class *s_probe_class;
static void *probe_new(t_symbol *s, long ac, t_atom *av) { (void)s, (void)ac, (void)av; return object_alloc(s_probe_class); }
static void probe_int(t_probe *x, kro_int n) { x->p_n = n; }
static void probe_bang(t_probe *x) { struct timespec ts; x->p_n = (kro_int)clock_gettime() + clock_gettime(CLOCK_MONOTONIC, &ts); }
KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_probe_class = class_new("probe", KRO_METHOD(probe_new), NULL, sizeof(t_probe), NULL, A_GIMME, 0);
    class_addmethod(s_probe_class, KRO_METHOD(probe_int), "int", A_LONG, 0);
    class_addmethod(s_probe_class, KRO_METHOD(probe_bang), "bang", 0);
    class_register(gensym("box"), s_probe_class);
    return 0;
}
'
posix='#define _POSIX_C_SOURCE 200809L'
printf '%s\n#include "kro.h"\n%s' "$posix" "$body" >"$work/alone.c"
printf '%s\n#include <error.h>\n#include "kro.h"\n%s' "$posix" "$body" >"$work/error_first.c"
printf '%s\n#include "kro.h"\n#include <error.h>\n%s' "$posix" "$body" >"$work/error_after.c"
failed=0 ran=0
for pair in gcc:g++ clang:clang++; do
  cc=${pair%%:*} cxx=${pair##*:}
  if ! command -v "$cc" >/dev/null || ! command -v "$cxx" >/dev/null; then
    echo "pedantic_header: $cc or $cxx is not installed, skipped"
    continue
  fi
  for order in alone error_first error_after; do
    cp "$work/$order.c" "$work/$order.cpp"
    for mode in c99 c11 c17 c++17; do
      if [ "$mode" = c++17 ]; then compiler=$cxx file=$work/$order.cpp; else compiler=$cc file=$work/$order.c; fi
      ran=$((ran + 1))
      if ! "$compiler" -std="$mode" -Wall -Wextra -pedantic -Werror -fsyntax-only "${includes[@]}" "$file" \
           >"$work/log" 2>&1; then
        echo "pedantic_header: $compiler -std=$mode ($order) warns:"
        head -c 3000 "$work/log"
        failed=1
      fi
    done
  done
done

headers=0
if command -v gcc >/dev/null; then
  for header in "$source"/include/*/kro/*.h; do
    printf '#include "kro/%s"\n' "${header##*/}" >"$work/one.c"
    headers=$((headers + 1))
    if ! gcc -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only "${includes[@]}" "$work/one.c" \
         >"$work/log" 2>&1; then
      echo "pedantic_header: kro/${header##*/} alone (gcc -std=c11) warns:"
      head -c 3000 "$work/log"
      failed=1
    fi
  done
  [ "$headers" -gt 100 ] || { echo "pedantic_header: only $headers headers found"; failed=1; }
  printf '#include "kro.h"\nint main(void *bundle)\n{\n    (void)bundle;\n    return 0;\n}\n' >"$work/plainmain.c"
  gcc -std=c11 -Wmain -fsyntax-only "${includes[@]}" "$work/plainmain.c" >"$work/log" 2>&1
  grep -q "Wmain" "$work/log" \
    || { echo "pedantic_header: kro.h turns -Wmain off for the file that includes it"; failed=1; }
  printf '#include "kro.h"\n' >"$work/old.cpp"
  g++ -std=c++14 -fsyntax-only "${includes[@]}" "$work/old.cpp" >"$work/log" 2>&1
  grep -q "kro.h needs C++17" "$work/log" \
    || { echo "pedantic_header: as C++14 kro.h does not say that it needs C++17:"; head -c 1000 "$work/log"; failed=1; }
fi
[ "$failed" -eq 0 ] && echo "pedantic_header: $ran compiles without a warning, $headers headers alone clean"
exit "$failed"
