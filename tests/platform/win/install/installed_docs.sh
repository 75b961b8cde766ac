#!/usr/bin/env bash
# installed_docs.sh - the Windows program installed with `cmake --install`
# has its interfaces and its documentation beside it: the pages, and the
# search database that holds their texts (the introduction's among them).
# The installed program, played on a document that opens the introduction
# (tests/patchers/windows/docs_intro.kropat), finds it there.
#
#   installed_docs.sh BUILD_FOLDER
#
# Run by run_on_display.sh --script, which names wine in KRO_PATCHER_EMULATOR.
set -u

build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kroinstall.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "installed_docs: cmake --install failed"; exit 1; }

failed=0
for file in kroplay.exe interfaces/krointerface.json docs/vignettes/intro/docintro.krovig.xml docs/kro5db.sqlite; do
  [ -f "$prefix/bin/$file" ] || { echo "installed_docs: no bin/$file"; failed=1; }
done
# The database keeps each page's text as it is shown.
text="Kroplay opens and runs patchers"
if ! grep -qs "$text" "$prefix/bin/docs/vignettes/intro/docintro.krovig.xml" ||
   ! grep -aqs "$text" "$prefix/bin/docs/kro5db.sqlite"; then
  echo "installed_docs: the introduction's text \"$text\" is not in the page and the database"
  failed=1
fi
[ "$failed" = 0 ] || exit 1
bash "$here/../../../patchers/run_patcher.sh" "$prefix/bin/kroplay.exe" "$here/../../../patchers/windows/docs_intro.kropat"
