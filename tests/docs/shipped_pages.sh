#!/bin/bash
# shipped_pages.sh KROPLAY SOURCE - the reference pages in SOURCE/appdocs are
# what the generator makes from SOURCE/appdocs/edits, and each has a digest.
set -u
program=$1
source=$2
stage=$(mktemp -d /tmp/kro_pages_XXXXXX)
trap 'rm -rf "$stage"' EXIT
out=$stage/pages
mkdir "$out"
ASAN_OPTIONS=detect_leaks=0 env -u DISPLAY HOME="$stage" XDG_CONFIG_HOME="$stage" \
  "$program" --docs-tool refgen "$source/appdocs/edits" "$out" >/dev/null || exit 1
diff -r -x '*.xsl' "$out" "$source/appdocs/refpages/kro-ref" || { echo "regenerated pages differ from the shipped ones"; exit 1; }
status=0
for page in "$out"/*.kroref.xml; do
  digest=$(tr '\n\t' '  ' <"$page" | sed -n 's/^.*<q37object[^>]*> *<digest> *\([^<]*[^< ]\) *<\/digest>.*$/\1/p')
  if [ -z "$digest" ] || [ "$digest" = TEXT_HERE ]; then
    echo "$(basename "$page"): no digest"
    status=1
  fi
done
exit $status
