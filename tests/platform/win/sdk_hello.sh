#!/usr/bin/env bash
# sdk_hello.sh - the Windows SDK as the README has a plug-in author use it.
#
#   sdk_hello.sh WINE KROPLAY_EXE BUILD SOURCE
#
# Installs the Windows build folder BUILD into a fresh prefix P (cmake
# --install), builds SOURCE/examples/externals/hello/hello.c into hello.qze
# with the README's mingw command (taken from the README's text, P put in
# place), and plays SOURCE/examples/hello.kropat with that library in the
# "externals" folder beside a copy of KROPLAY_EXE, under WINE on the display
# of the environment (tests/patchers/run_patcher.sh): it must print "49" and
# "hello kroplay". Then, the same way, the README's C++ command builds
# tests/sdk/externals/cxxcalls.cpp, which plays tests/patchers/sdk_cxxcalls
# as on Linux, and the C command with -Wall -Wextra -Werror builds
# tests/sdk/externals/sdkwrite.c (post with %zu and %lld), which plays
# tests/patchers/sdk_write_at_load: it writes in its document's folder from
# the load bang (its refusal under /tmp names a Linux path: not compared).
set -u
if [ $# -ne 4 ]; then
  echo "usage: sdk_hello.sh WINE KROPLAY_EXE BUILD SOURCE" >&2
  exit 2
fi
wine=$1 program=$2 build=$3 source=$4
root=$(mktemp -d "${TMPDIR:-/tmp}/krosdkwin.XXXXXX") || exit 1
prefix=$root/P

. "$(dirname "$0")/winesession.sh"
trap '"$server" -k 2>/dev/null || true; rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 || { cat "$root/install.log"; exit 1; }
command=$(awk '/^## Writing externals: the SDK/ {on = 1; next}
               on && /^## / {exit}
               on && /^    x86_64-w64-mingw32-gcc / {sub(/^    /, ""); print; exit}' "$source/README.md")
[ -n "$command" ] || { echo "sdk_hello: the README shows no mingw command"; exit 1; }
command=$(printf '%s\n' "$command" | sed -E -e "s#(^|[ =])-IP/#\\1-I$prefix/#g" -e "s#(^|[ =])P/#\\1$prefix/#g")
cp -R "$source/examples" "$root/examples"
(cd "$root/examples/externals/hello" && bash -e -x -c "$command") >"$root/cc.log" 2>&1 \
  || { head -c 3000 "$root/cc.log"; echo "sdk_hello: the README's mingw command failed"; exit 1; }

mkdir -p "$root/app/externals" "$root/doc"
cp "$program" "$root/app/"
for beside in interfaces mididrivers; do
  [ -d "$(dirname "$program")/$beside" ] && ln -s "$(dirname "$program")/$beside" "$root/app/$beside"
done
cp "$root/examples/externals/hello/hello.qze" "$root/app/externals/"
# Under another name: a document named as the class it holds would find itself.
cp "$source/examples/hello.kropat" "$root/doc/sdk_hello.kropat"
printf '49\nhello kroplay\n' >"$root/doc/sdk_hello.expected"
play() {  # DOCUMENT [DROP]
  KRO_PATCHER_EMULATOR="$wine" KRO_PATCHER_DISPLAY="$DISPLAY" KRO_PATCHER_DROP="${2:-}" \
    bash "$(dirname "$0")/../../patchers/run_patcher.sh" "$root/app/$(basename "$program")" "$1"
}
play "$root/doc/sdk_hello.kropat" \
  || { echo "sdk_hello: hello.qze built with the installed SDK did not run as expected"; exit 1; }
echo "sdk_hello: the installed Windows SDK builds hello.qze with the README's command and it runs"

# The README's C++ command, with the test external's name in place of its
# placeholder "myext".
command=$(awk '/^## Writing externals: the SDK/ {on = 1; next}
               on && /^## / {exit}
               on && /^    x86_64-w64-mingw32-g\+\+ / {sub(/^    /, ""); print; exit}' "$source/README.md")
[ -n "$command" ] || { echo "sdk_hello: the README shows no mingw C++ command"; exit 1; }
command=$(printf '%s\n' "$command" | sed -E -e "s#(^|[ =])-IP/#\\1-I$prefix/#g" -e "s#(^|[ =])P/#\\1$prefix/#g" \
          -e 's#myext#cxxcalls#g')
mkdir -p "$root/cxx"
cp "$source/tests/sdk/externals/cxxcalls.cpp" "$root/cxx/"
(cd "$root/cxx" && bash -e -x -c "$command") >"$root/cxx.log" 2>&1 \
  || { head -c 3000 "$root/cxx.log"; echo "sdk_hello: the README's mingw C++ command failed"; exit 1; }
cp "$root/cxx/cxxcalls.qze" "$root/app/externals/"
cp "$source/tests/patchers/sdk_cxxcalls.kropat" "$source/tests/patchers/sdk_cxxcalls.expected" "$root/doc/"
play "$root/doc/sdk_cxxcalls.kropat" \
  || { echo "sdk_hello: cxxcalls.qze built by the README's C++ command did not run as on Linux"; exit 1; }

# post's format checked as GNU printf: %zu and %lld pass -Werror.
x86_64-w64-mingw32-gcc -Wall -Wextra -Werror -shared -o "$root/app/externals/sdkwrite.qze" \
  "$source/tests/sdk/externals/sdkwrite.c" -I"$prefix/include" "$prefix/lib/libkroplay.a" 2>"$root/sdkwrite.log" \
  || { head -c 3000 "$root/sdkwrite.log"; echo "sdk_hello: sdkwrite.c does not build under -Werror"; exit 1; }
cp "$source/tests/patchers/sdk_write_at_load".{kropat,writes} "$root/doc/"
grep -v 'kroplay-sdkwrite-outside' "$source/tests/patchers/sdk_write_at_load.expected" >"$root/doc/sdk_write_at_load.expected"
play "$root/doc/sdk_write_at_load.kropat" 'kroplay-sdkwrite-outside' \
  || { echo "sdk_hello: sdkwrite.qze did not write in its document's folder"; exit 1; }
echo "sdk_hello: the README's C++ command and a C external under -Werror build and run"
