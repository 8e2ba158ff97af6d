#!/usr/bin/env bash
# Every command block of README.md and of the pages under docs/ that runs the
# tools (build/quorview-capture, build/quorview-screen) works as typed from the
# top of the tree, with status 0 and no warning (the README's leaving what they
# make under scratch/), and every picture under docs/
# (but the screenshots named below) is what its own command there makes, byte
# for byte. The blocks run in a scratch copy of the tree (README.md, docs/,
# content/) with build/ reaching the build being tested.
#
#   tests/docs/readme_commands.sh TOP BUILD            check
#   tests/docs/readme_commands.sh TOP BUILD --update   make the pictures under docs/ again
set -uo pipefail
top=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
update=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
cp -R "$top/README.md" "$top/docs" "$top/content" "$work/tree/"
ln -s "$build" "$work/tree/build"

# The ```sh blocks that call the tools, one file each.
awk -v dir="$work" '
  /^```sh$/ { inside = 1; n++; text = ""; where = FILENAME; next }
  /^```$/ && inside {
    inside = 0
    if (text ~ /build\/quorview-(capture|screen)/ && text !~ /\.\/scripts\//) {
      file = sprintf("%s/block-%03d.sh", dir, n); printf "# %s\n%s", where, text > file; close(file)
    }
    next
  }
  inside { text = text $0 "\n" }
' "$top/README.md" "$top"/docs/*.md

failed=0
# Screenshots of a host as a person sees it, not made by a command of the tools.
screenshots=" docs/web-page.png "
pictures=$(cd "$top" && find docs -type f \( -name '*.png' -o -name '*.webp' \) | sort |
           while read -r p; do [[ "$screenshots" == *" $p "* ]] || echo "$p"; done)
# What each block makes anew is newer than this.
touch -d '2000-01-01' $(cd "$work/tree" && printf '%s ' $pictures | sed "s|docs/|$work/tree/docs/|g")
for block in "$work"/block-*.sh; do
  if ! (cd "$work/tree" && bash -e -o pipefail "$block" >"$work/out" 2>"$work/errors") ||
     grep -qi warning "$work/errors"; then
    echo "FAILED: this command does not work as typed:" >&2
    sed 's/^/    /' "$block" >&2
    sed 's/^/  says: /' "$work/errors" >&2
    failed=1
  fi
  # The README's examples keep what they make under the scratch folder they name.
  if [ "$(head -n 1 "$block")" = "# $top/README.md" ]; then
    left=$(cd "$work/tree" && ls -A | grep -vxE 'README.md|docs|content|build|scratch' || true)
    if [ -n "$left" ]; then
      echo "FAILED: this command of the README leaves $(echo $left) at the top of the tree, outside scratch/:" >&2
      sed 's/^/    /' "$block" >&2
      failed=1
      (cd "$work/tree" && rm -rf $left)
    fi
  fi
done

for picture in $pictures; do
  made=$work/tree/$picture
  if [ "$(stat -c %Y "$made")" -lt 1000000000 ]; then
    echo "FAILED: no command in README.md or docs/*.md makes $picture" >&2
    failed=1
  elif [ "$update" = --update ]; then
    cmp -s "$made" "$top/$picture" || { cp "$made" "$top/$picture"; echo "made again: $picture"; }
  elif ! cmp -s "$made" "$top/$picture"; then
    echo "FAILED: $picture is not what its command makes; make the pictures again with" >&2
    echo "  tests/docs/readme_commands.sh . build --update" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "every README command works and every picture under docs/ is what it makes"
exit "$failed"
