#!/usr/bin/env bash
# readme_commands.sh - the README's SDK commands work as written.
#
#   readme_commands.sh BUILD SOURCE
#
# Takes the commands of SOURCE/README.md's section "Writing externals: the
# SDK" (its indented lines, up to the first paragraph on Windows), puts the
# temporary prefix in place of P and BUILD in place of build/run, and runs
# them with bash -e in a copy of SOURCE/examples/externals/hello, as a user
# pasting them would: install the SDK, build hello.qzo with pkg-config and
# with CMake, put it in the extensions folder and run kroplay on
# examples/hello.kropat, which must print "49" and "hello kroplay".
set -u
if [ $# -ne 2 ]; then
  echo "usage: readme_commands.sh BUILD SOURCE" >&2
  exit 2
fi
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) || exit 2
root=$(mktemp -d "${TMPDIR:-/tmp}/kroreadme.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
prefix=$root/P

awk '/^## Writing externals: the SDK/ {on = 1; next}
     on && /^## / {exit}
     on && /^On Windows/ {exit}
     on && /^    / {sub(/^    /, ""); print}' "$source/README.md" >"$root/commands"
[ "$(wc -l <"$root/commands")" -ge 3 ] || { echo "readme_commands: the README shows no commands:"; cat "$root/commands"; exit 1; }
# P stands alone, before a slash, or after "=".
sed -E -e "s#(^|[ =])P(/| |\$)#\\1$prefix\\2#g" -e "s#(^|[ =])P(/| |\$)#\\1$prefix\\2#g" \
  -e "s#(^| )build/run( |\$)#\\1$build\\2#g" "$root/commands" >"$root/commands.sh"
cp -R "$source/examples" "$root/examples"
rm -rf "$root/examples/externals/hello/build"
mkdir -p "$root/home"
out=$(cd "$root/examples/externals/hello" \
      && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$root/home" XDG_CONFIG_HOME="$root/home" \
         timeout -k 5 120 bash -e -x "$root/commands.sh" </dev/null 2>"$root/stderr")
status=$?
# The ALSA MIDI driver's start-up line depends on the machine; what the
# install and build commands print comes first and is not compared.
out=$(printf '%s\n' "$out" | grep -v '^alsaseq: ')
failed=0
if [ "$status" -ne 0 ]; then
  echo "readme_commands: the commands stopped with status $status:"
  tail -c 3000 "$root/stderr"
  failed=1
fi
case "$out" in
  *$'49\nhello kroplay') ;;
  *) echo "readme_commands: kroplay did not print 49 and hello kroplay; the output ended:"
     printf '%s\n' "$out" | tail -n 5
     failed=1 ;;
esac
[ "$failed" -eq 0 ] && echo "readme_commands: $(wc -l <"$root/commands") commands of the README ran as written"
exit "$failed"
