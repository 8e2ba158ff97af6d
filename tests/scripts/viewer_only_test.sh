#!/usr/bin/env bash
# What a newcomer meets first: scripts/run installs and builds only what the
# viewer needs, and cmake --install after a build of some of the programs
# says in a line what to build first rather than failing part way.
#   viewer_only_test.sh TOP
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A machine with nothing installed, and a user who is not root.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$work/bin/id"
printf '#!/bin/sh\necho "$*" >> "%s/npm.calls"\n' "$work" > "$work/bin/npm"
chmod +x "$work/bin/"*
asked() { { PATH="$work/bin:$PATH" "$top/scripts/deps" "$@" 2>&1 || true; } | sed -n 's/^  sudo apt-get install //p'; }

viewer=" $(asked viewer) "
for needed in g++ cmake libsdl2-dev libchafa-dev libpng-dev seabios; do
  [[ "$viewer" == *" $needed "* ]] || fail "scripts/deps viewer does not ask for $needed:$viewer"
done
for other in chromium emscripten kitty xterm clang libgtest-dev libcli11-dev libwebp-dev nodejs help2man; do
  [[ "$viewer" != *" $other "* ]] || fail "scripts/deps viewer asks for $other, which the viewer does not need"
done
everything=" $(asked) "
for other in chromium emscripten kitty libgtest-dev; do
  [[ "$everything" == *" $other "* ]] || fail "scripts/deps does not ask for $other"
done
[ ! -e "$work/npm.calls" ] || fail "npm ran for the viewer"
grep -q -- '/scripts/build" --viewer$' "$top/scripts/run" || fail "scripts/run builds more than the viewer"

# The viewer's own configuration looks for none of the tools' or the tests'
# libraries, and builds the viewer and the screen converter only.
cmake -S "$top" -B "$work/viewer" -G Ninja -DQUORVIEW_VIEWER_ONLY=ON > /dev/null
for other in content_tools_cli11 capture_webp GTest nlohmann_json QUORVIEW_HELP2MAN; do
  ! grep -q "^$other" "$work/viewer/CMakeCache.txt" || fail "the viewer's configuration looks for $other"
done
made=$(ninja -C "$work/viewer" -t commands quorview | grep -oE ' -o [^ ]+' | grep -vE '[.]o$' | sed 's/^ -o //' |
       sort | tr '\n' ' ')
[ "$made" = 'quorview quorview-convert-screens ' ] || fail "the viewer's build also makes: $made"
# Each folder's includes hold with only the viewer's libraries linked.
checks=$(ninja -C "$work/viewer" -t targets all | sed -n 's/^\(quorview_includes_[a-z_]*\): .*/\1/p')
cmake --build "$work/viewer" --target $checks > "$work/checks.log" 2>&1 || { cat "$work/checks.log" >&2; fail "the viewer's folders include what they do not link"; }

# cmake --install with programs not built: one line naming them and what to run.
check_install() {
  local errors=$work/install.errors
  if cmake --install "$1" --prefix "$work/prefix" > /dev/null 2> "$errors"; then fail "installed what was not built"; fi
  grep -q "$2" "$errors" || { cat "$errors" >&2; fail "cmake --install did not say: $2"; }
  [ ! -e "$work/prefix" ] || fail "cmake --install copied something before it stopped"
}
check_install "$work/viewer" "quorview not built yet: run ./scripts/run first"
cmake -S "$top" -B "$work/everything" -G Ninja > /dev/null
check_install "$work/everything" "quorview, quorview-capture, quorview-screen not built yet: run"
echo "scripts/run installs and builds only the viewer, and an install of what is not built says what to run"
