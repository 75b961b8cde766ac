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
#   numbers under de_DE.UTF-8: numbers.kropat prints 144.5 for each byte of
#     notes played 1 ms apart on the scheduler's thread (overdrive) while 600
#     keys are typed: no line has a comma.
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

# bind KEYSYM... - gives each keysym a key code of its own that held none,
# while the program runs (the server forgets it when its last client goes):
# xdotool types a keysym the keyboard map lacks by binding a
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
for name in dict.fromkeys(sys.argv[1:]):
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

# press KEYSYM... - presses and releases each key in turn through XTest, by
# the key code the map gives it (bind), 30 ms apart.
press() {
  python3 - "$@" <<'PY'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.restype = ctypes.c_ubyte
d = ctypes.c_void_p(x.XOpenDisplay(None))
for name in sys.argv[1:]:
    code = x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))
    if not code:
        sys.exit("locale_keys: no key for " + name)
    t.XTestFakeKeyEvent(d, code, 1, 0)
    t.XTestFakeKeyEvent(d, code, 0, 0)
    x.XFlush(d)
    time.sleep(0.03)
x.XSync(d, 0)
PY
}

# window_named PATTERN - the id of the first visible window whose name matches
# PATTERN, waited for up to the time limit; empty when none came.
window_named() {
  local id= deadline=$((SECONDS + limit))
  while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -z "$id" ] && sleep 0.1
  done
  echo "$id"
}

# run NAME DOCUMENT KEYS... - starts the program on DOCUMENT with the
# environment changed by the array settings (env's arguments; HOME private), waits for the document's window,
# gives it the focus and types KEYS (keysym names) then Escape, which the
# document takes to quit; the program's lines are in $work/NAME.out.
run() {
  local name=$1 document=$2 pid window=
  shift 2
  mkdir -p "$work/$name.home"
  env "${settings[@]}" HOME="$work/$name.home" XDG_CONFIG_HOME="$work/$name.home/.config" \
    timeout -k 5 "$limit" "$kroplay" --console-stdout "$document" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  # The document's window is named after it.
  window=$(window_named "^$(basename "$document" .kropat)")
  if [ -z "$window" ]; then
    echo "locale_keys: $name: no window of $(basename "$document") came up" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    cat "$work/$name.err" >&2
    return 1
  fi
  xdotool windowfocus --sync "$window"
  if ! { bind "$@" Escape && press "$@" Escape; }; then
    kill "$pid" 2>/dev/null
    wait "$pid"
    return 1
  fi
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
# (".../café/übung.kropat"), whose bytes on disk are Latin-1
# ("caf\xe9/\xfcbung.kropat"); the document opens (it prints "opened") and
# ends the run. dialog.kropat has no [key], which would take the keys.
mkdir -p "$work/caf"$'\xe9' && cp "$docs/opened.kropat" "$work/caf"$'\xe9'/$'\xfc'"bung.kropat"
typed_name="$work/café/übung.kropat"
for locale in C de_DE.ISO-8859-1 de_DE.UTF-8; do
  settings=(-u LC_CTYPE -u LC_MESSAGES -u LC_NUMERIC LANG="$locale" LC_ALL="$locale")
  name="dialog-$locale"
  mkdir -p "$work/$name.home"
  env "${settings[@]}" HOME="$work/$name.home" XDG_CONFIG_HOME="$work/$name.home/.config" \
    timeout -k 5 "$limit" "$kroplay" --console-stdout "$docs/dialog.kropat" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  window=$(window_named '^dialog')
  dialog=
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" key ctrl+o
    dialog=$(window_named '^Open')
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
  bind eacute udiaeresis
  # xdotool's own locale reads the text; its letters are all in the map.
  LC_ALL=C.UTF-8 xdotool type --delay 20 "$typed_name"
  xdotool key Return
  wait "$pid"
  expect "$name" "opened " || failed=1
done

# 600 keys, each one of 5 letters.
many=()
for ((i = 0; i < 120; i++)); do many+=(a eacute b udiaeresis c); done
# The notes numbers.kropat plays: 2,000, 1 ms apart (500 ticks a quarter note
# at 120 beats a minute), beside a copy of the document.
python3 - "$work/numbers_notes.mid" <<'PY'
import struct, sys
track = bytearray()
for i in range(2000):
    track += bytes([1 if i else 0, 0x90, 60 + i % 12, 100])
track += bytes([0, 0xFF, 0x2F, 0])
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500) + b"MTrk" + struct.pack(">I", len(track)) + track)
PY
cp "$docs/numbers.kropat" "$work/"
settings=(-u LC_CTYPE -u LC_NUMERIC LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
if run numbers "$work/numbers.kropat" "${many[@]}"; then
  lines=$(grep -c '^144' "$work/numbers.out")
  commas=$(grep -v '^alsaseq: ' "$work/numbers.out" | grep -c ',')
  if [ "$lines" -lt 100 ] || [ "$commas" -ne 0 ]; then
    echo "locale_keys: numbers: $commas of $lines lines have a comma (at least 100 lines, none with a comma, were expected):" >&2
    grep -v '^alsaseq: ' "$work/numbers.out" | grep ',' | head -5 >&2
    failed=1
  fi
else
  failed=1
fi
exit $failed
