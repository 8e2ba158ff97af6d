#!/usr/bin/env bash
# scripts/deps on a machine where another package manager holds Debian's
# lock: it waits and then installs, or gives up after its limit with a
# message. apt-get, dpkg-query, npm and id are stand-ins that play that
# machine.
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
# Every package is installed but cmake.
for last; do :; done
[ "$last" = cmake ] && exit 1
echo 'install ok installed'
FAKE
cat > "$work/bin/apt-get" <<'FAKE'
#!/bin/sh
# Locked for the first $LOCKED calls.
count=$(cat "$STATE" 2>/dev/null || echo 0)
echo $((count + 1)) > "$STATE"
if [ "$count" -lt "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
echo "$*" >> "$STATE.calls"
FAKE
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/npm"
chmod +x "$work/bin/"*

fail() { echo "FAILED: $*" >&2; exit 1; }

# Locked for two calls: it waits, then updates and installs what is missing.
if ! PATH="$work/bin:$PATH" STATE="$work/state" LOCKED=2 "$top/scripts/deps" 2> "$work/errors"; then
  cat "$work/errors" >&2
  fail "deps did not wait for the lock"
fi
grep -q "Waiting for another package manager to finish" "$work/errors" || fail "no word of the wait"
grep -q "^update" "$work/state.calls" || fail "no update"
grep -q "^install .*cmake" "$work/state.calls" || fail "cmake not installed"

# Locked for good: it gives up after its limit, non-zero, saying why.
rm -f "$work/state" "$work/state.calls"
if PATH="$work/bin:$PATH" STATE="$work/state" LOCKED=1000 QUORVIEW_APT_WAIT=2 "$top/scripts/deps" 2> "$work/errors"; then
  fail "deps succeeded while the lock was held"
fi
grep -q "still holds Debian's lock after 2 s" "$work/errors" || { cat "$work/errors" >&2; fail "no word of giving up"; }
[ ! -e "$work/state.calls" ] || fail "apt-get went on without the lock"
# A limit that is no number of seconds is refused before anything runs.
rm -f "$work/state" "$work/state.calls"
for wait in abc 10s -5 ' '; do
  if PATH="$work/bin:$PATH" STATE="$work/state" LOCKED=1000 QUORVIEW_APT_WAIT=$wait "$top/scripts/deps" 2> "$work/errors"; then
    fail "deps took QUORVIEW_APT_WAIT=$wait"
  fi
  grep -q "QUORVIEW_APT_WAIT is \"$wait\"; it is a number of seconds" "$work/errors" || { cat "$work/errors" >&2; fail "no word of the bad limit $wait"; }
  [ ! -e "$work/state" ] || fail "apt-get ran with QUORVIEW_APT_WAIT=$wait"
done
echo "deps waits for the lock, gives up at its limit and refuses a limit that is no number"
