# wineapp.sh - sourced by the display scripts that play kroplay.exe under wine
# and look at its windows ($name: the script's name for its lines; $program:
# the program): checks the X tools they use, makes a private folder $root
# with the program in $root/app beside its interfaces (removed at the end,
# the program started in $pid ended first), and gives wait_for.
for tool in xdotool:xdotool xwininfo:x11-utils xwd:x11-apps xwdtopnm:netpbm pnmdepth:netpbm python3:python3; do
  command -v "${tool%%:*}" >/dev/null || { echo "$name: ${tool%%:*} is missing (package ${tool#*:})"; exit 1; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/kro$name.XXXXXX") || exit 1
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir "$root/app"
cp "$program" "$root/app/kroplay.exe" || exit 1
ln -s "$(cd "$(dirname "$program")" && pwd)/interfaces" "$root/app/interfaces"

# Waits up to $1 seconds for the command after it to succeed; says what it
# waited for ($2) when it does not.
wait_for() {
  local limit=$1 what=$2 start=$SECONDS
  shift 2
  until "$@"; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "$name: no $what in $limit s"
      return 1
    fi
    sleep 0.5
  done
}
