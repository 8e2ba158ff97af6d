#!/usr/bin/env bash
# The built page holds each of the page's own files as it is in the tree,
# but for the version put in for each @QUORVIEW_VERSION@, and no placeholder
# left over.
#
#   tests/host/web/page_files_test.sh SOURCE_PAGE BUILT_PAGE VERSION
set -uo pipefail
source=$1
built=$2
version=$3
failed=0
while IFS= read -r -d '' file; do
  name=${file#"$source"/}
  if [ ! -f "$built/$name" ]; then
    echo "FAILED: the built page has no $name"
    failed=1
  elif ! cmp -s <(sed "s/@QUORVIEW_VERSION@/$version/g" "$file") "$built/$name"; then
    echo "FAILED: the built $name is not the tree's with the version put in:"
    diff <(sed "s/@QUORVIEW_VERSION@/$version/g" "$file") "$built/$name" | head -20
    failed=1
  fi
done < <(find "$source" -type f -print0)
if grep -rl '@QUORVIEW_VERSION@' "$built"; then
  echo "FAILED: a placeholder is left in the files above"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "the built page's own files are the tree's, version $version put in"
exit "$failed"
