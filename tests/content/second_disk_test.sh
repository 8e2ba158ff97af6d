#!/usr/bin/env bash
# A viewer for another disk, made as docs/make-your-own.md says: the tree
# configured with -DQUORVIEW_CONTENT set to a content folder of its own
# (tests/content/second_disk), built, and run headless to its menu, which
# shows that disk's menu and first description. Then the same folder with
# a fault in it: the build stops, naming the file, row and column.
#   second_disk_test.sh SOURCE_DIR
set -euo pipefail
top=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
fail() {
  echo "second disk: $*" >&2
  exit 1
}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUORVIEW_CONTENT="$top/tests/content/second_disk" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "the tree does not configure with the second disk's content"; }
cmake --build "$build" --target quorview-capture -j 4 >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log" >&2; fail "the viewer does not build with the second disk's content"; }

# The menu once the start-up fades are over: its title, an entry and the
# first entry's description, on the rows the beam showed.
printf 'wait 100\n' | "$build/quorview-capture" --keys - --trace "$scratch/run.jsonl" --trace-text >/dev/null
menu=$(grep '"frame":99,' "$scratch/run.jsonl") || fail "no frame 99 in the trace"
for text in 'HARBOUR LIGHTS' 'the music' 'The music on this disk, track by track.'; do
  case "$menu" in
    *"$text"*) ;;
    *) fail "the menu does not show \"$text\": $menu" ;;
  esac
done
tail -n 1 "$scratch/run.jsonl" | grep -q '"end":"idle"' || fail "the viewer does not wait in its menu"

# A field cell of the menu's first entry (row 8, column 40 of the colour
# layer) in light grey instead of the field's colour.
cp -r "$top/tests/content/second_disk" "$scratch/broken"
awk 'layer && ++row == 8 { $0 = substr($0, 1, 40) "." substr($0, 42) } /^colour$/ { layer = 1 } 1' \
  "$top/tests/content/second_disk/menu.screen" >"$scratch/broken/menu.screen"
cmake -S "$top" -B "$build" -DQUORVIEW_CONTENT="$scratch/broken" >/dev/null 2>&1 || fail "cannot configure the broken folder"
if cmake --build "$build" --target quorview-capture -j 4 >"$scratch/broken.log" 2>&1; then
  fail "a menu without its entry field builds"
fi
expected="$scratch/broken/menu.screen:8:40: colour layer: an entry field cell has attribute 07h"
grep -qF "$expected" "$scratch/broken.log" || { cat "$scratch/broken.log" >&2; fail "the build does not say: $expected"; }
echo "second disk: built, shown headless to its menu, and its fault named"
