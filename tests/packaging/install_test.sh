#!/usr/bin/env bash
# The package as a person meets it: installed, its quorview-capture run on a
# key script, its manual page shown by man, each program's version, then
# removed with nothing of it left.
#
# As root it is installed on this machine with apt-get, one run at a time;
# otherwise (or where quorview is installed already, which is left alone) it
# is installed into a scratch root with dpkg, its dependencies checked
# against what this machine has.
#
#   tests/packaging/install_test.sh PACKAGE VERSION
set -uo pipefail
package=$(realpath "$1")
version=$2
source "$(dirname "$0")/checks.sh"

# What the package holds, but its folders.
dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's|^\./|/|' >"$work/files"

# The installed programs (in BIN), manual pages (under MANPATH) and files
# (under ROOT) do what they must.
check_installed() {
  local bin=$1 root=$2
  printf 'wait 100\ntap Down\nwait 40\ntap Esc\nwait 60\n' >"$work/leave.keys"
  if ! (cd "$work" && "$bin/quorview-capture" --keys leave.keys --trace run.jsonl --trace-text >out 2>errors); then
    fail "the installed quorview-capture ends with status $?: $(cat "$work/errors")"
  fi
  [ "$(cat "$work/out")" = $'QuorView Initializing...\r' ] || fail "quorview-capture printed: $(cat "$work/out")"
  tail -n 1 "$work/run.jsonl" | grep -qx '{"end":"exit","status":0}' || fail "the run did not end as the program ends"
  grep -q 'QuorView' "$work/run.jsonl" || fail "no frame of the trace shows the menu's text"
  local program
  for program in quorview quorview-capture quorview-screen; do
    "$bin/$program" --version | head -n 1 | grep -qx "$program (QuorView) $version" ||
      fail "$program --version does not say $version"
  done
  local page
  page=$(MANWIDTH=80 man quorview-capture 2>&1) || fail "man quorview-capture: $page"
  for part in 'QUORVIEW-CAPTURE(1)' 'KEY SCRIPTS' '--keys FILE' 'EXIT STATUS'; do
    grep -qF -- "$part" <<<"$page" || fail "man quorview-capture does not show $part"
  done
  local exec
  exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/quorview.desktop")
  [ -x "$bin/$exec" ] || fail "the menu entry runs $exec, which the package does not hold"
  grep -q "^Files: \*" "$root/usr/share/doc/quorview/copyright" || fail "the copyright file is not in Debian's form"
  zcat "$root/usr/share/doc/quorview/changelog.gz" | head -n 1 | grep -q "^quorview ($version) " ||
    fail "the changelog's newest entry is not $version's"
}

# Nothing the package held is left under ROOT.
check_removed() {
  local root=$1 file
  while read -r file; do
    [ ! -e "$root$file" ] || fail "$file is left after the package is removed"
  done <"$work/files"
  [ ! -e "$root/usr/share/doc/quorview" ] || fail "/usr/share/doc/quorview is left after the package is removed"
}

installed_already() {
  dpkg-query -W -f='${Status}' quorview 2>/dev/null | grep -q 'install ok installed'
}

if [ "$(id -u)" -eq 0 ] && ! installed_already; then
  exec 9>/var/lock/quorview-package-test.lock
  flock 9
  echo "installing $package on this machine with apt-get"
  if ! apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "$package" >"$work/apt" 2>&1; then
    cat "$work/apt"
    fail "apt-get cannot install $package"
  else
    check_installed /usr/bin ""
    apt-get purge -y -qq -o DPkg::Lock::Timeout=600 quorview >"$work/apt" 2>&1 || { cat "$work/apt"; fail "apt-get cannot remove quorview"; }
    ! installed_already || fail "quorview is still installed after apt-get purge"
    check_removed ""
  fi
else
  root=$work/root
  echo "installing $package into a scratch root with dpkg"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status"
  dpkg=(dpkg --root="$root" --force-not-root --force-script-chrootless)
  # The dependencies are this machine's, not the scratch root's.
  apt-get install --simulate -qq "$package" >"$work/apt" 2>&1 || { cat "$work/apt"; fail "its dependencies cannot be met here"; }
  if ! "${dpkg[@]}" --force-depends -i "$package" >"$work/dpkg" 2>&1; then
    cat "$work/dpkg"
    fail "dpkg cannot install $package into a scratch root"
  else
    MANPATH=$root/usr/share/man check_installed "$root/usr/bin" "$root"
    "${dpkg[@]}" --purge quorview >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "dpkg cannot remove quorview"; }
    check_removed "$root"
  fi
fi
finish "the package installs, runs a key script, shows its manual and removes cleanly"
