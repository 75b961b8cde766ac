#!/usr/bin/env bash
# compare_image.sh - runs a patcher that writes an image through
# run_patcher.sh (its console lines checked as usual) and compares the image
# it wrote with a reference image, sample by sample.
#
#   compare_image.sh KROPLAY PATCHER MADE REFERENCE [TOLERANCE]
#
# MADE is the image's name under the run's application folder (for example
# "sketchpng/sketch.png"; a document with "name.writes" runs from there and
# writes in its own folder), REFERENCE a PNG file. The run fails when the
# patcher's run fails, when the image was not written, when the sizes differ
# or when any sample differs by more than TOLERANCE (1 by default). The
# environment of run_patcher.sh (KRO_PATCHER_EMULATOR, ...) is passed on.
# With KRO_IMAGE_MAKE set, the image written is copied to REFERENCE instead
# (how the reference is made, by the Linux build).
set -u

if [ $# -lt 4 ]; then
  echo "usage: compare_image.sh KROPLAY PATCHER MADE REFERENCE [TOLERANCE]" >&2
  exit 2
fi
program=$1
patcher=$2
made=$3
reference=$4
tolerance=${5:-1}
here=$(cd "$(dirname "$0")" && pwd)
for tool in pngtopam pamfile pamarith pamsumm; do
  command -v "$tool" >/dev/null || { echo "compare_image: $tool is missing (Debian package netpbm)"; exit 1; }
done

kept=$(mktemp -d "${TMPDIR:-/tmp}/kroimage.XXXXXX") || exit 1
trap 'rm -rf "$kept"' EXIT
KRO_PATCHER_KEEP="$kept" bash "$here/run_patcher.sh" "$program" "$patcher" || exit 1
image="$kept/$made"
if [ ! -s "$image" ]; then
  echo "compare_image: $(basename "$patcher") wrote no $made"
  exit 1
fi
if [ -n "${KRO_IMAGE_MAKE:-}" ]; then
  cp "$image" "$reference"
  exit 0
fi
pngtopam "$image" >"$kept/made.pam" || exit 1
pngtopam "$reference" >"$kept/reference.pam" || exit 1
if ! cmp -s <(pamfile "$kept/made.pam" | sed 's/^[^:]*://') <(pamfile "$kept/reference.pam" | sed 's/^[^:]*://'); then
  echo "compare_image: $made is not the size or kind of $(basename "$reference")"
  pamfile "$kept/made.pam" "$kept/reference.pam"
  exit 1
fi
largest=$(pamarith -difference "$kept/made.pam" "$kept/reference.pam" | pamsumm -max -brief) || exit 1
largest=${largest%%.*}
if [ "$largest" -gt "$tolerance" ]; then
  echo "compare_image: $made differs from $(basename "$reference") by up to $largest per sample (at most $tolerance allowed)"
  exit 1
fi
echo "compare_image: $made is within $tolerance per sample of $(basename "$reference") (largest difference $largest)"
