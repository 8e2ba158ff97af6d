#!/usr/bin/env bash
# The web page's release holds, in its folder quorview-web-VERSION, every file
# of the built page and the license and notices, each readable by all, each
# with a gzip-compressed copy beside it and, where Debian's brotli is
# installed, a Brotli-compressed one, both the same file decompressed; and
# nothing else. The page names its version.
#
#   tests/packaging/web_release_test.sh RELEASE_TARBALL BUILT_PAGE VERSION
set -uo pipefail
tarball=$1
page=$2
version=$3
source "$(dirname "$0")/checks.sh"
folder=quorview-web-$version
tar -xzf "$tarball" -C "$work" || { echo "FAILED: $tarball cannot be unpacked"; exit 1; }
[ "$(ls "$work")" = "$folder" ] || fail "$tarball holds $(ls "$work"), not the one folder $folder"

expected=$( (cd "$page" && find . -type f | sed 's|^\./||'; echo LICENSE; echo NOTICE) | sort)
compressed=gz
command -v brotli >/dev/null && compressed="gz br"
wanted=$(for file in $expected; do echo "$file"; for c in $compressed; do echo "$file.$c"; done; done | sort)
held=$(cd "$work/$folder" && find . -type f | sed 's|^\./||' | sort)
[ "$held" = "$wanted" ] || fail "the files differ from the page's with their compressed copies:
$(diff <(echo "$wanted") <(echo "$held"))"

for file in $expected; do
  at=$work/$folder/$file
  [ -f "$at" ] || continue
  [ "$(stat -c %a "$at")" = 644 ] || fail "$file's permissions are $(stat -c %a "$at"), not 644"
  cmp -s <(gzip -dc "$at.gz") "$at" || fail "$file.gz is not $file"
  if [[ "$compressed" == *br* ]]; then
    cmp -s <(brotli -dc "$at.br") "$at" || fail "$file.br is not $file"
  fi
  [ "$file" = LICENSE ] || [ "$file" = NOTICE ] || cmp -s "$at" "$page/$file" || fail "$file is not the built page's"
done
grep -rqF --include='*.js' --include='*.html' -- "$version" "$work/$folder" || fail "no script of the page names version $version"
if grep -rlF '@QUORVIEW_VERSION@' "$work/$folder"; then
  fail "the files above still hold the version's placeholder"
fi
finish "$tarball holds the page, each file with its compressed copies"
