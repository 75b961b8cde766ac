#!/bin/bash
# locale_keys.sh KROPLAY - keys typed into the program under locales that are
# not UTF-8, and numbers printed under a decimal-comma locale while keys are
# typed, on the X server of $DISPLAY (run under xvfb-run). The documents are
# in tests/patchers/locale/; the locales are made beside the program
# (tests/support/make_locales.sh) and found through LOCPATH.
#
# Cases:
#   keys under <locale>: keys.kropat's [key] prints the characters of e acute,
#     u diaeresis, Cyrillic zhe, Greek small omega and U+4E2D, whatever the
#     locale: LANG and LC_ALL unset, C, POSIX, de_DE.ISO-8859-1, ru_RU.KOI8-R,
#     de_DE.UTF-8;
#   dialog under <locale>: a document whose folder and name are Latin-1 on
#     disk opens from the Open dialog, its name typed in: C,
#     de_DE.ISO-8859-1, de_DE.UTF-8;
#   numbers under de_DE.UTF-8: numbers.kropat prints 144.5 every millisecond
#     from the scheduler's thread (overdrive) while 600 keys are typed: no line
#     has a comma.
set -u
kroplay=$1
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/locale
build=$(cd "$(dirname "$kroplay")" && pwd)
limit=120

for tool in xdotool timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "locale_keys: $tool is missing (Debian package ${tool/timeout/coreutils})" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "locale_keys: no DISPLAY (run it under xvfb-run)" >&2
  exit 1
fi
bash "$here/../support/make_locales.sh" "$build/locales" de_DE.UTF-8 de_DE.ISO-8859-1 ru_RU.KOI8-R || exit 1
export LOCPATH=$build/locales

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# bind KEYSYM... - gives each keysym a key code of its own that held none, for
# the whole run: xdotool types a keysym the keyboard map lacks by binding a
# spare key code for a moment, and a program reading its map later than that
# moment (the map is fetched when events are read) sees the next binding.
bind() {
  python3 - "$@" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeycodeToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.restype = ctypes.c_ubyte
d = ctypes.c_void_p(x.XOpenDisplay(None))
if not d:
    sys.exit("locale_keys: the display cannot be opened")
free = [c for c in range(8, 256) if all(x.XKeycodeToKeysym(d, c, i) == 0 for i in range(4))]
for name in sys.argv[1:]:
    sym = x.XStringToKeysym(name.encode())
    if not sym:
        sys.exit("locale_keys: no keysym " + name)
    if x.XKeysymToKeycode(d, sym):
        continue
    x.XChangeKeyboardMapping(d, free.pop(), 1, (ctypes.c_ulong * 1)(sym), 1)
x.XSync(d, 0)
missing = [n for n in sys.argv[1:] if not x.XKeysymToKeycode(d, x.XStringToKeysym(n.encode()))]
if missing:
    sys.exit("locale_keys: keysyms not bound: " + " ".join(missing))
PY
}

# run NAME DOCUMENT KEYS... - starts the program on DOCUMENT with the
# environment changed by the array settings (env's arguments; HOME private), waits for the document's window,
# gives it the focus and types KEYS (xdotool key names) then Escape, which the
# document takes to quit; the program's lines are in $work/NAME.out.
run() {
  local name=$1 document=$2 pid window=
  shift 2
  mkdir -p "$work/$name.home"
  env "${settings[@]}" HOME="$work/$name.home" XDG_CONFIG_HOME="$work/$name.home/.config" \
    timeout -k 5 "$limit" "$kroplay" --console-stdout "$document" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  # The document's window is named after it.
  for ((i = 0; i < limit * 10 && -z "$window"; i++)); do
    window=$(xdotool search --onlyvisible --name "^$(basename "$document" .kropat)" 2>/dev/null | head -1)
    [ -z "$window" ] && sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "locale_keys: $name: no window of $(basename "$document") came up" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    cat "$work/$name.err" >&2
    return 1
  fi
  xdotool windowfocus --sync "$window"
  # xdotool's own locale reads the key names; a key the keyboard map lacks is
  # bound to a spare key code for the moment it is typed.
  LC_ALL=C.UTF-8 xdotool key --delay 30 "$@" Escape
  wait "$pid"
  local status=$?
  if [ "$status" -ne 0 ]; then
    echo "locale_keys: $name: the program ended with $status" >&2
    cat "$work/$name.err" >&2
    return 1
  fi
}

# expect NAME EXPECTED - the lines of run NAME (without the driver's) against EXPECTED.
expect() {
  if ! diff -u <(printf '%s\n' "$2") <(grep -v '^alsaseq: ' "$work/$1.out") >"$work/$1.diff"; then
    echo "locale_keys: $1: the lines differ:" >&2
    cat "$work/$1.diff" >&2
    return 1
  fi
}

typed=(eacute udiaeresis Cyrillic_zhe Greek_omega U4E2D)
printed=$'233\n252\n1078\n969\n20013'
bind "${typed[@]}" Escape Udiaeresis || exit 1
for locale in unset C POSIX de_DE.ISO-8859-1 ru_RU.KOI8-R de_DE.UTF-8; do
  if [ "$locale" = unset ]; then
    settings=(-u LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LC_NUMERIC)
  else
    settings=(-u LC_CTYPE -u LC_MESSAGES -u LC_NUMERIC LANG="$locale" LC_ALL="$locale")
  fi
  name="keys-$locale"
  if run "$name" "$docs/keys.kropat" "${typed[@]}"; then
    expect "$name" "$printed" || failed=1
  else
    failed=1
  fi
done

# The Open dialog: under each locale, keys.kropat's window takes Ctrl+O, the
# dialog's name field takes the full name of a document typed in UTF-8
# (".../café/Übung.kropat"), whose bytes on disk are Latin-1
# ("caf\xe9/\xdcbung.kropat"); the document opens (it prints "opened") and
# ends the run.
mkdir -p "$work/caf"$'\xe9' && cp "$docs/opened.kropat" "$work/caf"$'\xe9'/$'\xdc'"bung.kropat"
typed_name="$work/café/Übung.kropat"
for locale in C de_DE.ISO-8859-1 de_DE.UTF-8; do
  settings=(-u LC_CTYPE -u LC_MESSAGES -u LC_NUMERIC LANG="$locale" LC_ALL="$locale")
  name="dialog-$locale"
  mkdir -p "$work/$name.home"
  env "${settings[@]}" HOME="$work/$name.home" XDG_CONFIG_HOME="$work/$name.home/.config" \
    timeout -k 5 "$limit" "$kroplay" --console-stdout "$docs/keys.kropat" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  window=
  for ((i = 0; i < limit * 10 && -z "$window"; i++)); do
    window=$(xdotool search --onlyvisible --name '^keys' 2>/dev/null | head -1)
    [ -z "$window" ] && sleep 0.1
  done
  dialog=
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" key ctrl+o
    for ((i = 0; i < limit * 10 && -z "$dialog"; i++)); do
      dialog=$(xdotool search --onlyvisible --name '^Open' 2>/dev/null | head -1)
      [ -z "$dialog" ] && sleep 0.1
    done
  fi
  if [ -z "$dialog" ]; then
    echo "locale_keys: $name: no Open dialog came up" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    cat "$work/$name.err" >&2
    failed=1
    continue
  fi
  xdotool windowfocus --sync "$dialog"
  LC_ALL=C.UTF-8 xdotool type --delay 20 "$typed_name"
  xdotool key Return
  wait "$pid"
  expect "$name" "opened" || failed=1
done

# 600 keys, each one of 5 letters.
many=()
for ((i = 0; i < 120; i++)); do many+=(a eacute b udiaeresis c); done
settings=(-u LC_CTYPE -u LC_NUMERIC LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
if run numbers "$docs/numbers.kropat" "${many[@]}"; then
  lines=$(grep -c '^n: ' "$work/numbers.out")
  commas=$(grep -c ',' "$work/numbers.out")
  if [ "$lines" -lt 100 ] || [ "$commas" -ne 0 ]; then
    echo "locale_keys: numbers: $commas of $lines lines have a comma (at least 100 lines, none with a comma, were expected):" >&2
    grep ',' "$work/numbers.out" | head -5 >&2
    failed=1
  fi
else
  failed=1
fi
exit $failed
