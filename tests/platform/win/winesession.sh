# winesession.sh - sourced by the scripts that run programs under wine on a
# display ($wine names the wine program): starts the session of WINEPREFIX,
# which stays up for every program run after it and goes when the script
# ends. A prefix that does not exist yet is made first, on this display, so
# that its programs use the X11 driver.
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=wineserver
boot=
[ -d "$WINEPREFIX" ] || boot=-i
mkdir -p "$WINEPREFIX"
"$server" -p
trap '"$server" -k 2>/dev/null || true' EXIT
# The session's service processes start with the first program and hold its
# output: started here they hold /dev/null, not the test's pipe.
"$wine" wineboot $boot </dev/null >/dev/null 2>&1
# A prefix made in this session leaves two service managers running, and the
# desktop process, started with the first window, then waits 10 s for an RPC
# service that never starts: the session starts again on the finished prefix.
if [ -n "$boot" ]; then
  "$server" -k 2>/dev/null
  "$server" -w
  "$server" -p
  "$wine" wineboot </dev/null >/dev/null 2>&1
fi
