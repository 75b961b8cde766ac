#!/usr/bin/env bash
# run_patcher.sh - runs one patcher of the end-to-end corpus through kroplay
# and compares its console lines with the lines it is expected to post.
#
#   run_patcher.sh KROPLAY PATCHER
#
# PATCHER is a document directly in tests/patchers/ ("name.kropat", or a
# legacy "name.pat" or "name.txt"); its expected console lines are in
# "name.expected" beside it, compared byte for byte with what the program
# writes to standard output under --console-stdout (the text of each line
# alone). The run fails, with a unified diff or the reason, when the lines
# differ, when the program exits with another status than the one in
# "name.status" beside it (0 without that file), when it runs longer
# than the time limit (KRO_PATCHER_TIMEOUT seconds, 60 by default; it is
# killed), or when standard error carries a sanitizer report or a toolkit
# assertion or leak report.
#
# Each run gets a private stage, so runs can go in parallel and see nothing
# of the build folder or of the user's settings:
#   - the program is hard-linked (else copied) into a fresh folder, which is
#     then its application folder: the folder the program searches with its
#     subfolders at start-up;
#   - every subfolder of the patcher's folder is linked into that folder, so
#     abstractions and other documents kept in tests/patchers/<folder>/ are
#     found by name (documents directly beside the patcher are found anyway,
#     as the loaded document's own folder is searched first);
#   - HOME and XDG_CONFIG_HOME point at an empty folder of the stage, so the
#     user's preferences are neither read nor written;
#   - DISPLAY and WAYLAND_DISPLAY are unset: the program runs without windows
#     and ends on "quit" to "kro", or by itself shortly after start-up (with
#     KRO_PATCHER_DISPLAY set, DISPLAY takes its value instead: the same run
#     with windows on that X server);
#   - when a folder "name.config" lies beside the patcher, its contents are
#     copied into that XDG_CONFIG_HOME first (preferences the run starts
#     with), and after the run, for each of its files, a line "--- <file>"
#     and the lines of the file as the run left it that hold a key ("key" :)
#     of the seeded file (without a final comma, sorted: the writer's key
#     order is its own) are appended to the lines compared.
# Resources the program needs beside its executable are linked into the
# stage when the build has them (the list below). With KRO_PATCHER_KEEP
# naming a folder, the folders the run made in its application folder are
# copied there before the stage goes (for tests that look at what a
# document wrote). A document that writes in its own folder (its work may
# write nowhere else) has "name.writes" beside it, a line for each thing
# it writes: it runs from a copy in the application folder, so that what it
# writes stays in the stage (and is kept with KRO_PATCHER_KEEP); a file it
# leaves there that the list does not name (a temporary file of a write that
# failed) fails the run.
# Lines that name a file by its full path (or its "file://" address) name
# the stage as "<stage>" and the patcher's folder as "<folder>", so that
# they read the same in every checkout and run.
# When "name.drop" lies beside the patcher, the lines that its extended
# regular expression matches are left out of the comparison (lines that
# name folders of the machine the run is made on).
# When "name.limits" lies beside the patcher, each of its lines holds the
# arguments of one ulimit of the shell that starts the program (for example
# "-f 8": no file written past 8 KB), so that the run is made as a user's
# under those limits would be.
# With KRO_PATCHER_EMULATOR naming a program (the Windows build's wine), the
# program runs through it, keeps its own file name ("kroplay.exe", the
# module externals bind to), and the ends of its lines (CR LF) count as the
# ends of lines; KRO_PATCHER_DROP, an extended regular expression, leaves
# the lines it matches out of the comparison (lines that differ for a reason
# of the platform, each named where the list of documents is made).
set -u

if [ $# -ne 2 ]; then
  echo "usage: run_patcher.sh KROPLAY PATCHER" >&2
  exit 2
fi

program=$1
patcher=$2
limit=${KRO_PATCHER_TIMEOUT:-60}
expected="${patcher%.*}.expected"
config="${patcher%.*}.config"
name=$(basename "$patcher")
folder=$(cd "$(dirname "$patcher")" && pwd)
resources=(interfaces docs mididrivers libkroapi.so.1 externals kroplay-web)

if [ ! -x "$program" ]; then
  echo "run_patcher: no program at $program" >&2
  exit 1
fi
if [ ! -f "$patcher" ]; then
  echo "run_patcher: no patcher at $patcher" >&2
  exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/kropatcher.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
app="$root/app"
home="$root/home"
mkdir -p "$app" "$home/.config"

if [ -d "$config" ]; then
  cp -R "$config/." "$home/.config/" || exit 1
fi

exe=kroplay
emulator=()
if [ -n "${KRO_PATCHER_EMULATOR:-}" ]; then
  exe=$(basename "$program")
  emulator=("$KRO_PATCHER_EMULATOR")
fi
ln "$program" "$app/$exe" 2>/dev/null || cp "$program" "$app/$exe" || exit 1
for r in "${resources[@]}"; do
  if [ -e "$(dirname "$program")/$r" ]; then
    ln -s "$(cd "$(dirname "$program")" && pwd)/$r" "$app/$r"
  fi
done
for sub in "$folder"/*/; do
  case "$sub" in *.config/) continue ;; esac  # seeded preferences, not documents
  [ -d "$sub" ] && ln -s "${sub%/}" "$app/$(basename "$sub")"
done
document="$folder/$name"
if [ -f "${patcher%.*}.writes" ]; then
  cp "$document" "$app/$name" || exit 1
  document="$app/$name"
fi

limits=()
if [ -f "${patcher%.*}.limits" ]; then
  mapfile -t limits <"${patcher%.*}.limits"
fi

display=()
if [ -n "${KRO_PATCHER_DISPLAY:-}" ]; then
  display=(DISPLAY="$KRO_PATCHER_DISPLAY")
fi
(
  for l in "${limits[@]}"; do
    # shellcheck disable=SC2086  # a line is the words of one ulimit
    ulimit $l || exit 125
  done
  exec env -u DISPLAY -u WAYLAND_DISPLAY "${display[@]}" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
    timeout -k 5 "$limit" "${emulator[@]}" "$app/$exe" --console-stdout "$document"
) <"/dev/null" >"$root/stdout" 2>"$root/stderr"
status=$?
if [ "$status" -eq 125 ] && [ ${#limits[@]} -ne 0 ]; then
  echo "run_patcher: $name: the limits of $(basename "${patcher%.*}.limits") could not be set"
fi

if [ -d "$config" ]; then
  (cd "$config" && find . -type f | sort) | while read -r seeded; do
    seeded=${seeded#./}
    echo "--- $seeded"
    if [ -f "$home/.config/$seeded" ]; then
      grep -o '"[^"]*" :' "$config/$seeded" | grep -F -f - "$home/.config/$seeded" | sed 's/,$//' | LC_ALL=C sort
    fi
  done >>"$root/stdout"
fi

# Files the run should have made (or not): each line of "name.files" names a
# file of XDG_CONFIG_HOME; "--- <file>" and the file as the run left it, or
# "(none)", are appended to the lines compared.
files="${patcher%.*}.files"
if [ -f "$files" ]; then
  while read -r made; do
    echo "--- $made"
    if [ -f "$home/.config/$made" ]; then sed -e '$a\' "$home/.config/$made"; else echo "(none)"; fi
  done <"$files" >>"$root/stdout"
fi

# The ALSA driver's start-up line depends on the machine (a sequencer or
# none): it is left out of the comparison.
grep -v '^alsaseq: ' "$root/stdout" | sed -e "s|$root|<stage>|g" -e "s|$folder|<folder>|g" |
  { if [ ${#emulator[@]} -ne 0 ]; then tr -d '\r'; else cat; fi; } |
  { if [ -n "${KRO_PATCHER_DROP:-}" ]; then grep -Ev "$KRO_PATCHER_DROP"; else cat; fi; } |
  { if [ -f "${patcher%.*}.drop" ]; then grep -Evf "${patcher%.*}.drop"; else cat; fi; } >"$root/stdout.kept"
mv "$root/stdout.kept" "$root/stdout"

# What a writing document left in its folder beyond what it writes.
strays=()
if [ -f "${patcher%.*}.writes" ]; then
  while IFS= read -r -d '' made; do
    made=${made#"$app"/}
    [ "$made" = "$exe" ] || [ "$made" = "$name" ] || grep -qxF -- "$made" "${patcher%.*}.writes" || strays+=("$made")
  done < <(find "$app" -type f -print0)
fi

if [ -n "${KRO_PATCHER_KEEP:-}" ]; then
  for made in "$app"/*/; do
    [ -L "${made%/}" ] || cp -R "${made%/}" "$KRO_PATCHER_KEEP"/
  done
fi

# The exit status the run must end with: 0, or the number in "name.status"
# (a document that cannot be opened ends the run with 1).
wanted=0
if [ -f "${patcher%.*}.status" ]; then
  wanted=$(tr -d ' \n' <"${patcher%.*}.status")
fi

failed=0
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "run_patcher: $name still ran after $limit s and was killed"
  failed=1
elif [ "$status" -ne "$wanted" ]; then
  echo "run_patcher: $name: kroplay exited with status $status, not $wanted"
  failed=1
fi

if [ ${#strays[@]} -ne 0 ]; then
  echo "run_patcher: $name left files it does not write: ${strays[*]}"
  failed=1
fi

if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)|JUCE Assertion failure|Leaked objects detected|ERROR: X returned' "$root/stderr"; then
  echo "run_patcher: $name: the sanitizers or the toolkit reported a fault on standard error"
  failed=1
fi

if [ ! -f "$expected" ]; then
  echo "run_patcher: $name has no $(basename "$expected"); the program posted:"
  cat "$root/stdout"
  failed=1
elif ! cmp -s "$expected" "$root/stdout"; then
  echo "run_patcher: $name: the console lines differ from $(basename "$expected")"
  diff -u --label "$(basename "$expected")" --label "console of $name" "$expected" "$root/stdout"
  failed=1
fi

if [ "$failed" -ne 0 ] && [ -s "$root/stderr" ]; then
  echo "--- standard error:"
  cat "$root/stderr"
fi
exit "$failed"
