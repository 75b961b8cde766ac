#!/usr/bin/env bash
# declared_bound.sh - every function and every variable the installed headers
# declare can be used by an external: it links against the stub and loads.
#
#   declared_bound.sh BUILD
#
# Installs the build folder BUILD into a fresh prefix P (cmake --install),
# lists every function that P/include/kro.h declares (the C compiler's own
# list of prototypes, so nothing is guessed from the text), and links one
# reference to each into a library with -Wl,-z,defs against P/lib's stub:
# a declared name the stub does not export fails the test, named with its
# header. The variables they declare (clang's list of declarations, as C and
# as C++, since some exist for C++ only) are linked the same way, each in the
# language that declares it, and so are the functions only C++ sees (taken at
# their declared type, by their C++ symbol). A function or variable the program keeps for
# itself belongs in its room's own header, not in the installed ones.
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

# The variables, from clang's syntax tree: the file of each declaration is the
# last one the dump named before it.
command -v clang >/dev/null && command -v clang++ >/dev/null \
  || { echo "declared_bound: clang and clang++ list the declared variables; install them"; exit 1; }
variables() {
  "$@" -fsyntax-only -I"$prefix/include" -Xclang -ast-dump "$prefix/include/kro.h" 2>"$root/ast.log" \
    | perl -ne 'BEGIN { $p = shift } $f = $1 if m{<?(/[^<>\s,:]+):\d+:\d+};
        next unless /-VarDecl 0x\w+ .*? (?:used |referenced )?([A-Za-z_]\w*) \x27[^\x27]*\x27(?::\x27[^\x27]*\x27)? extern\b/;
        my ($name, $h) = ($1, $f);
        print "$name\t$h\n" if $h =~ s{^\Q$p\E/include/}{};' "$prefix" | sort -u -k1,1
}
variables clang -x c -std=gnu11 >"$root/cvars" || { cat "$root/ast.log"; exit 1; }
variables clang++ -x c++ -std=c++17 >"$root/cxxvars" || { cat "$root/ast.log"; exit 1; }
join -t $'\t' -v 1 "$root/cxxvars" "$root/cvars" >"$root/cxxonly"
# The functions C++ alone sees (declared under __cplusplus), from clang's
# syntax tree: every one declared without a body, outside templates and
# classes, with its type and namespace, so that an overloaded name is taken
# at the declared type.
clang++ -x c++ -std=c++17 -fsyntax-only -I"$prefix/include" -Xclang -ast-dump "$prefix/include/kro.h" \
  2>"$root/ast.log" | perl -ne 'BEGIN { $p = shift; @stack = () }
    sub flush { print join("\t", @$cur), "\n" if $cur && !$body; $cur = undef; $body = 0 }
    $f = $1 if m{<?(/[^<>\s,:]+):\d+:\d+};
    next unless /^([| `]*)-(\w+)/;
    my ($d, $kind) = (length($1), $2);
    flush() if $cur && $d <= $depth;
    $body = 1 if $cur && $d == $depth + 2 && $kind eq "CompoundStmt";
    pop @stack while @stack && $stack[-1][0] >= $d;
    my ($ns) = /NamespaceDecl 0x\w+ .*? (\w+)$/;
    push @stack, [$d, $kind, $ns // ""];
    next unless $kind eq "FunctionDecl" && !/\bimplicit\b/ && !/ inline\b/;
    next unless /FunctionDecl 0x\w+ .*? (?:used |referenced )?(?:constexpr )?([A-Za-z_]\w*) \x27([^\x27]*)\x27/;
    my ($name, $type, $h) = ($1, $2, $f);
    next unless $h =~ s{^\Q$p\E/include/}{};
    my @outer = @stack[0 .. $#stack - 1];
    next if grep { $_->[1] =~ /Template|Record|CXX/ } @outer;
    my $q = join("", map { "$_->[2]::" } grep { $_->[1] eq "NamespaceDecl" } @outer);
    $cur = [$name, $h, $type, $q]; $depth = $d; $body = 0;
    END { flush() }' "$prefix" | sort -u >"$root/cxxfuncs" || { cat "$root/ast.log"; exit 1; }
[ "$(wc -l <"$root/cxxfuncs")" -gt 1000 ] || { echo "declared_bound: only $(wc -l <"$root/cxxfuncs") C++ declarations found"; cat "$root/ast.log"; exit 1; }
join -t $'\t' -v 1 "$root/cxxfuncs" "$root/declared" >"$root/cxxfuncsonly"
for list in cvars cxxvars; do
  [ "$(wc -l <"$root/$list")" -gt 10 ] || { echo "declared_bound: only $(wc -l <"$root/$list") variables found"; cat "$root/ast.log"; exit 1; }
done

failed=0
# One reference to every declared name, linked without the C
# library: a name that only the C library defines (warn) would reach the C
# library's function from an external, not the program's.
sort -u -k1,1 "$root/declared" "$root/cvars" "$root/cxxvars" <(cut -f1,2 "$root/cxxfuncsonly") >"$root/checked"
refs() {
  printf '#include "kro.h"\nvoid *const g_declared[] = {\n'
  cut -f1 "$1" | sed 's/.*/    (void *)\&&,/'
  printf '};\n'
}
refs <(sort -u -k1,1 "$root/declared" "$root/cvars") >"$root/refs.c"
refs "$root/cxxonly" >"$root/refs.cpp"
# Each C++-only function by its declared type (its symbol is the mangled one;
# clang spells a va_list parameter by its builtin type).
awk -F '\t' '{ gsub(/(struct )?__va_list_tag \*/, "va_list", $3); printf "using kro_declared_%d = %s;\nvoid (*const g_declared_fn_%d)() =\n    reinterpret_cast<void (*)()>(static_cast<kro_declared_%d *>(&%s%s));\n", NR, $3, NR, NR, $4, $1 }' \
  "$root/cxxfuncsonly" >>"$root/refs.cpp"
cc -std=gnu11 -shared -fPIC -w -o "$root/refs.so" "$root/refs.c" -I"$prefix/include" \
  -nostdlib -Wl,-z,defs -L"$prefix/lib" -lkroapi >"$root/link.log" 2>&1
linked=$?
if [ -s "$root/cxxonly" ] || [ -s "$root/cxxfuncsonly" ]; then
  c++ -std=c++17 -shared -fPIC -w -o "$root/refs_cxx.so" "$root/refs.cpp" -I"$prefix/include" \
    -nostdlib -Wl,-z,defs -L"$prefix/lib" -lkroapi >>"$root/link.log" 2>&1 || linked=1
fi
if [ "$linked" -ne 0 ]; then
  # C names as they are, C++ ones demangled ("name(long)", "name[abi:cxx11](double)").
  grep -o "undefined reference to \`[A-Za-z_0-9:]*[[('\`]" "$root/link.log" | sed "s/.*\`//; s/[[('\`]$//; s/.*:://" \
    | sort -u >"$root/missing"
  if [ ! -s "$root/missing" ]; then
    head -c 3000 "$root/link.log"
    failed=1
  fi
  join -t $'\t' "$root/missing" "$root/checked" | while IFS=$'\t' read -r name header; do
    echo "declared_bound: $name is declared by $header but the stub does not export it (it would fail at load)"
  done
  [ -s "$root/missing" ] && failed=1
fi
# The program itself exports every variable: otherwise an external would
# reach the stub's placeholder, not the program's variable.
nm -D --defined-only "$prefix/bin/kroplay" | awk '{print $3}' | sed 's/@.*//' | sort -u >"$root/program"
join -t $'\t' -v 1 "$root/cxxvars" "$root/program" | while IFS=$'\t' read -r name header; do
  echo "declared_bound: $name is declared by $header but the program does not export it"
done | grep . && failed=1
[ "$failed" -eq 0 ] && echo "declared_bound: $(wc -l <"$root/checked") declared names link against the stub" \
  "($(wc -l <"$root/cxxvars") of them variables, $(wc -l <"$root/cxxonly") for C++ only;" \
  "$(wc -l <"$root/cxxfuncsonly") functions for C++ only)"
exit "$failed"
