#!/usr/bin/env bash
# run.sh - kroplay beside Pure Data on the same generated patchers, in one
# run: installs what the comparison needs from Debian (Pure Data's core,
# hyperfine, valgrind, GNU time, python3), builds the optimised kroplay when
# it is missing, and runs peers.py, which prints the tables for
# bench/README.md. Its --guard (instruction counts only) is run by the test
# command (scripts/setup test) without this script.
#
#   bash bench/peers/run.sh [--runs N] [--skip-callgrind] [--messages-only] [--guard] [--workdir DIR]
#
# Runs as root on Debian 12 (apt-get), like scripts/setup.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
packages=(puredata-core hyperfine valgrind time python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "peers: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if [ ! -x "$here/build/run/kroplay" ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kroplay-ccache}
  cmake -S "$here" -B "$here/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRO_BENCH=ON >/dev/null
  cmake --build "$here/build/run" --target kroplay
fi

exec python3 "$here/bench/peers/peers.py" "$here/build/run/kroplay" "$@"
