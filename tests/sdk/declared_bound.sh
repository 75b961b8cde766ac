#!/usr/bin/env bash
# declared_bound.sh - every function and every variable the installed headers
# declare can be used by an external: it links and loads.
#
#   declared_bound.sh BUILD
#   declared_bound.sh --windows CC CXX BUILD
#
# Installs the build folder BUILD into a fresh prefix P (cmake --install),
# lists every function that P/include/kro.h declares (the C compiler's own
# list of prototypes, so nothing is guessed from the text), and links one
# reference to each into a library: a declared name the interface does not
# export fails the test, named with its header. The variables they declare
# (clang's list of declarations, as C and as C++, since some exist for C++
# only) are linked the same way, each in the language that declares it, and
# so are the functions only C++ sees (taken at their declared type, by their
# C++ symbol). A function or variable the program keeps for itself belongs in
# its room's own header, not in the installed ones.
#
# On Linux the library is linked with -Wl,-z,defs against P/lib's stub and
# without the C library; the program must export every variable itself.
# With --windows, BUILD is the Windows build: the headers are listed as the
# mingw-w64 compilers CC and CXX see them (clang targets mingw-w64 with their
# include folders), and the library is a DLL linked as the README has an
# author link an external, with CC or CXX against P/lib/libkroplay.a and
# -Wl,--no-undefined (variables by the linker's auto-import); every name must
# then be imported from the module "kroplay.exe", not taken from another
# library.
set -u
export LC_ALL=C
windows=0
if [ $# -eq 4 ] && [ "$1" = --windows ]; then
  windows=1 cc=$2 cxx=$3 build=$4
elif [ $# -eq 1 ] && [ "$1" != --windows ]; then
  cc=cc cxx=c++ build=$1
else
  echo "usage: declared_bound.sh BUILD | declared_bound.sh --windows CC CXX BUILD" >&2
  exit 2
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/krodeclared.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 || { cat "$root/install.log"; exit 1; }

command -v clang >/dev/null && command -v clang++ >/dev/null \
  || { echo "declared_bound: clang and clang++ list the declared variables; install them"; exit 1; }
clang_c=(clang) clang_cxx=(clang++)
if [ "$windows" -eq 1 ]; then
  # clang for mingw-w64, with the include folders of CC and CXX in their
  # order (and no host folder): the headers as the external's compiler sees them.
  search() {
    echo | "$@" -E -v - 2>&1 | sed -n '/^#include <\.\.\.>/,/^End of search/p' | sed -n 's/^ \(\/.*\)$/\1/p' \
      | while read -r dir; do printf -- '-isystem\n%s\n' "$dir"; done
  }
  mapfile -t c_dirs < <(search "$cc" -x c)
  mapfile -t cxx_dirs < <(search "$cxx" -x c++)
  [ "${#c_dirs[@]}" -gt 0 ] && [ "${#cxx_dirs[@]}" -gt 0 ] \
    || { echo "declared_bound: $cc and $cxx name no include folders"; exit 1; }
  target=$("$cc" -dumpmachine)
  clang_c=(clang --target="$target" -nostdlibinc "${c_dirs[@]}")
  clang_cxx=(clang++ --target="$target" -nostdlibinc "${cxx_dirs[@]}")
fi

# The prototypes the compiler saw, less the C library's.
printf '#include "kro.h"\n' >"$root/all.c"
"$cc" -std=gnu11 -fsyntax-only -aux-info "$root/aux" -I"$prefix/include" "$root/all.c" || exit 1
grep -F "$prefix/include/" "$root/aux" | grep ' extern ' \
  | sed -E 's|^/\* [^ ]*/include/([^:]*):[0-9]+:.. \*/ extern (.*)$|\1\t\2|' \
  | perl -ne 'chomp; my ($h, $d) = split /\t/; print "$1\t$h\n" if $d =~ /^.*?\b([A-Za-z_]\w*) \((?!\*)/' \
  | sort -u -k1,1 >"$root/declared"
count=$(wc -l <"$root/declared")
[ "$count" -gt 1000 ] || { echo "declared_bound: only $count declarations found"; exit 1; }

# clang's syntax tree names a file only where it changes: the file of a
# line's declaration ($at) is the one its range begins in (the range names it,
# or it is the one in effect), and the last file the line names stays in
# effect. A declaration written in a C library header after kro.h, its name
# spelled by a kro.h macro (clock_gettime), ends in kro.h but is not its own.
where='my ($range) = /<([^<>]*)>/; $at = ($range // "") =~ m{^(/[^\s,:]+):\d+:\d+} ? $1 : $f;
    my @named = m{(/[^<>\s,:]+):\d+:\d+}g; $f = $named[-1] if @named;'
# The variables, from clang's syntax tree.
variables() {
  "$@" -fsyntax-only -I"$prefix/include" -Xclang -ast-dump "$prefix/include/kro.h" 2>"$root/ast.log" \
    | perl -ne 'BEGIN { $p = shift } '"$where"'
        next unless /-VarDecl 0x\w+ .*? (?:used |referenced )?([A-Za-z_]\w*) \x27[^\x27]*\x27(?::\x27[^\x27]*\x27)? extern\b/;
        my ($name, $h) = ($1, $at);
        print "$name\t$h\n" if $h =~ s{^\Q$p\E/include/}{};' "$prefix" | sort -u -k1,1
}
variables "${clang_c[@]}" -x c -std=gnu11 >"$root/cvars" || { cat "$root/ast.log"; exit 1; }
variables "${clang_cxx[@]}" -x c++ -std=c++17 >"$root/cxxvars" || { cat "$root/ast.log"; exit 1; }
join -t $'\t' -v 1 "$root/cxxvars" "$root/cvars" >"$root/cxxonly"
# The functions C++ alone sees (declared under __cplusplus), from clang's
# syntax tree: every one declared without a body, outside templates and
# classes, with its type and namespace, so that an overloaded name is taken
# at the declared type.
"${clang_cxx[@]}" -x c++ -std=c++17 -fsyntax-only -I"$prefix/include" -Xclang -ast-dump "$prefix/include/kro.h" \
  2>"$root/ast.log" | perl -ne 'BEGIN { $p = shift; @stack = () }
    sub flush { print join("\t", @$cur), "\n" if $cur && !$body; $cur = undef; $body = 0 }
    '"$where"'
    next unless /^([| `]*)-(\w+)/;
    my ($d, $kind) = (length($1), $2);
    flush() if $cur && $d <= $depth;
    $body = 1 if $cur && $d == $depth + 2 && $kind eq "CompoundStmt";
    pop @stack while @stack && $stack[-1][0] >= $d;
    my ($ns) = /NamespaceDecl 0x\w+ .*? (\w+)$/;
    push @stack, [$d, $kind, $ns // ""];
    next unless $kind eq "FunctionDecl" && !/\bimplicit\b/ && !/ inline\b/;
    next unless /FunctionDecl 0x\w+ .*? (?:used |referenced )?(?:constexpr )?([A-Za-z_]\w*) \x27([^\x27]*)\x27/;
    my ($name, $type, $h) = ($1, $2, $at);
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
# One reference to every declared name.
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
if [ "$windows" -eq 1 ]; then
  # As an author links an external: the import library before the C
  # library, the variables by the linker's auto-import.
  link() {
    "$@" -shared -w -I"$prefix/include" "$prefix/lib/libkroplay.a" -Wl,--no-undefined
  }
  suffix=dll
  unexported="kroplay.exe does not export it (an external cannot link it)"
else
  # Without the C library: a name that only the C library defines (warn)
  # would reach the C library's function from an external, not the program's.
  link() {
    "$@" -shared -fPIC -w -I"$prefix/include" -nostdlib -Wl,-z,defs -L"$prefix/lib" -lkroapi
  }
  suffix=so
  unexported="the stub does not export it (it would fail at load)"
fi
link "$cc" -std=gnu11 -o "$root/refs.$suffix" "$root/refs.c" >"$root/link.log" 2>&1
linked=$?
if [ -s "$root/cxxonly" ] || [ -s "$root/cxxfuncsonly" ]; then
  link "$cxx" -std=c++17 -o "$root/refs_cxx.$suffix" "$root/refs.cpp" >>"$root/link.log" 2>&1 || linked=1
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
    echo "declared_bound: $name is declared by $header but $unexported"
  done
  # An undefined name no header declares: the link log tells which.
  join -t $'\t' -v 1 "$root/missing" "$root/checked" | grep . >"$root/other" \
    && { echo "declared_bound: the link also misses $(tr '\n' ' ' <"$root/other")"; head -c 3000 "$root/link.log"; }
  [ -s "$root/missing" ] && failed=1
fi
if [ "$windows" -eq 1 ]; then
  # Each name linked is imported from the program: one that another library
  # gave the link (the C library's, say) would not reach the program's.
  if [ "$linked" -eq 0 ]; then
    "$target-objdump" -p "$root"/refs*.dll >"$root/imports" || exit 1
    awk '/^\tDLL Name: / { on = ($3 == "kroplay.exe"); next }
         /^$/ { on = 0 }
         on && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print $3 }' "$root/imports" \
      | "$target-c++filt" | sed "s/[[(].*//; s/.*:://" | sort -u >"$root/imported"
    join -t $'\t' -v 1 "$root/checked" "$root/imported" | while IFS=$'\t' read -r name header; do
      echo "declared_bound: $name is declared by $header but an external links it from another library, not from kroplay.exe"
    done | grep . && failed=1
  fi
  done_line="are imported from kroplay.exe"
else
  # The program itself exports every variable: otherwise an external would
  # reach the stub's placeholder, not the program's variable.
  nm -D --defined-only "$prefix/bin/kroplay" | awk '{print $3}' | sed 's/@.*//' | sort -u >"$root/program"
  join -t $'\t' -v 1 "$root/cxxvars" "$root/program" | while IFS=$'\t' read -r name header; do
    echo "declared_bound: $name is declared by $header but the program does not export it"
  done | grep . && failed=1
  done_line="link against the stub"
fi
[ "$failed" -eq 0 ] && echo "declared_bound: $(wc -l <"$root/checked") declared names $done_line" \
  "($(wc -l <"$root/cxxvars") of them variables, $(wc -l <"$root/cxxonly") for C++ only;" \
  "$(wc -l <"$root/cxxfuncsonly") functions for C++ only)"
exit "$failed"
