#!/usr/bin/env bash
# install_hello.sh - the SDK end to end, as a user runs it.
#
#   install_hello.sh BUILD SOURCE
#
# Installs the build folder BUILD into a fresh prefix P (cmake --install),
# builds the example external SOURCE/examples/externals/hello both ways the
# README shows (one compiler command with pkg-config, and two CMake commands
# with CMAKE_PREFIX_PATH), and runs the installed P/bin/kroplay on
# SOURCE/examples/hello.kropat with each build in P/bin/extensions: the
# program must find its stub in P/lib, load the external at start-up and
# print "49" and "hello kroplay". Then builds tests/sdk/externals/families.c
# against the installed kro.h alone, in C with implicit declarations as
# errors and with the address of every name of the binding table, and runs it
# on tests/patchers/sdk_families.kropat: it calls a function of every family.
# Last the C++ external tests/sdk/externals/cxxcalls.cpp, built as C++17 with
# -Wl,-z,defs both ways (the compiler command and the CMake package), runs
# tests/patchers/sdk_cxxcalls.kropat: object_method, object_new and the
# containers' native calls from C++. hello.c and cxxcalls.cpp name their
# entry point with KRO_EXT_MAIN, so each is also built with clang (C and C++)
# by the same compiler command and played the same way. Then
# tests/sdk/externals/datanames.c, built by the compiler command with
# -fvisibility=hidden and -Wl,-z,defs, runs tests/patchers/sdk_datanames.kropat:
# its entry point is found and the variables it uses are the program's.
set -u
if [ $# -ne 2 ]; then
  echo "usage: install_hello.sh BUILD SOURCE" >&2
  exit 2
fi
build=$1 source=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/krosdk.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
prefix=$root/prefix
failed=0
fail() { echo "install_hello: $*"; failed=1; }

# Plays the patcher PATCHER with the external QZO alone in the prefix's
# extensions folder; fails under LABEL unless the installed kroplay ends with
# status 0 and prints EXPECTED (the ALSA MIDI driver's start-up line depends on
# the machine: not compared).
play() {  # LABEL QZO PATCHER EXPECTED
  local out status
  mkdir -p "$prefix/bin/extensions" "$root/home"
  rm -f "$prefix/bin/extensions/"*.qzo
  cp "$2" "$prefix/bin/extensions/"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$root/home" XDG_CONFIG_HOME="$root/home" \
        timeout -k 5 60 "$prefix/bin/kroplay" --console-stdout "$3" </dev/null 2>"$root/stderr")
  status=$?
  out=$(printf '%s\n' "$out" | grep -v '^alsaseq: ')
  [ "$status" -eq 0 ] || fail "$1: kroplay exited with status $status: $(head -c 2000 "$root/stderr")"
  [ "$out" = "$4" ] || fail "$1: kroplay printed \"$out\", not \"$4\""
}

cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 || { cat "$root/install.log"; exit 1; }
for f in bin/kroplay lib/libkroapi.so.1 lib/libkroapi.so include/kro.h include/kro/console.h \
         lib/pkgconfig/kroapi.pc lib/cmake/KroAPI/KroAPIConfig.cmake; do
  [ -e "$prefix/$f" ] || fail "the SDK lacks $f"
done

# One compiler command.
mkdir -p "$root/cc"
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs kroapi) || fail "pkg-config knows no kroapi"
cc -shared -fPIC -o "$root/cc/hello.qzo" "$source/examples/externals/hello/hello.c" $flags \
  || fail "the compiler command failed"
mkdir -p "$root/clang"
clang -shared -fPIC -Wall -Wextra -Werror -o "$root/clang/hello.qzo" "$source/examples/externals/hello/hello.c" \
  $flags 2>"$root/clang.log" || { head -c 3000 "$root/clang.log"; fail "hello.c does not build with clang"; }

# Two CMake commands.
cmake -S "$source/examples/externals/hello" -B "$root/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$root/cmake.log" 2>&1 \
  && cmake --build "$root/cmake" >>"$root/cmake.log" 2>&1 || { cat "$root/cmake.log"; fail "the CMake build failed"; }

expected=$(printf '49\nhello kroplay')
for way in cc cmake clang; do
  [ -f "$root/$way/hello.qzo" ] && play "$way" "$root/$way/hello.qzo" "$source/examples/hello.kropat" "$expected"
done

# Every family, through the installed headers only.
mkdir -p "$root/families"
awk '/^[[:space:]]*(#|$)/ || /^group / {next} {sub(/^[^=]*= */, ""); print "    (void *)&" $1 ","}' \
  "$source/src/files/bindingtable.list" | sort -u >"$root/families/families_names.inc"
cc -std=gnu11 -shared -fPIC -Werror=implicit-function-declaration -DFAMILIES_NAMES -I"$root/families" \
  -o "$root/families/families.qzo" "$source/tests/sdk/externals/families.c" $flags 2>"$root/families/cc.log" \
  || { head -c 3000 "$root/families/cc.log"; fail "families.c does not build against the installed kro.h"; }
[ -f "$root/families/families.qzo" ] && play families "$root/families/families.qzo" \
  "$source/tests/patchers/sdk_families.kropat" "$(cat "$source/tests/patchers/sdk_families.expected")"

# C++, both ways, linked so that a name the stub lacks fails the link.
mkdir -p "$root/cxx/cc" "$root/cxx/clang" "$root/cxx/src"
c++ -std=c++17 -shared -fPIC -Wl,-z,defs -o "$root/cxx/cc/cxxcalls.qzo" "$source/tests/sdk/externals/cxxcalls.cpp" \
  $flags 2>"$root/cxx/cc.log" || { head -c 3000 "$root/cxx/cc.log"; fail "cxxcalls.cpp does not build with c++"; }
clang++ -std=c++17 -shared -fPIC -Wall -Wextra -Werror -Wl,-z,defs -o "$root/cxx/clang/cxxcalls.qzo" \
  "$source/tests/sdk/externals/cxxcalls.cpp" $flags 2>"$root/cxx/clang.log" \
  || { head -c 3000 "$root/cxx/clang.log"; fail "cxxcalls.cpp does not build with clang++"; }
cp "$source/tests/sdk/externals/cxxcalls.cpp" "$root/cxx/src/"
cat >"$root/cxx/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(cxxcalls CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(KroAPI REQUIRED)
kroapi_add_external(cxxcalls cxxcalls.cpp)
target_link_options(cxxcalls PRIVATE -Wl,-z,defs)
CMAKE
cmake -S "$root/cxx/src" -B "$root/cxx/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$root/cxx/cmake.log" 2>&1 \
  && cmake --build "$root/cxx/cmake" >>"$root/cxx/cmake.log" 2>&1 \
  || { tail -c 3000 "$root/cxx/cmake.log"; fail "the CMake build of cxxcalls.cpp failed"; }
expected=$(cat "$source/tests/patchers/sdk_cxxcalls.expected")
for way in cc cmake clang; do
  [ -f "$root/cxx/$way/cxxcalls.qzo" ] &&
    play "cxxcalls $way" "$root/cxx/$way/cxxcalls.qzo" "$source/tests/patchers/sdk_cxxcalls.kropat" "$expected"
done

# The interface's variables, from an external whose symbols are hidden.
mkdir -p "$root/data"
cc -shared -fPIC -fvisibility=hidden -Wl,-z,defs -o "$root/data/datanames.qzo" \
  "$source/tests/sdk/externals/datanames.c" $flags 2>"$root/data/cc.log" \
  || { head -c 3000 "$root/data/cc.log"; fail "datanames.c does not build with hidden symbols and -z defs"; }
[ -f "$root/data/datanames.qzo" ] && play datanames "$root/data/datanames.qzo" \
  "$source/tests/patchers/sdk_datanames.kropat" "$(cat "$source/tests/patchers/sdk_datanames.expected")"

[ "$failed" -eq 0 ] && echo "install_hello: the SDK installs, hello builds both ways and with clang and runs, families" \
  "reaches every family, cxxcalls builds both ways and with clang++ as C++ and runs, datanames reaches the" \
  "program's variables"
exit "$failed"
