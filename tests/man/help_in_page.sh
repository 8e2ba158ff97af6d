#!/usr/bin/env bash
# The manual page PAGE, as man shows it, holds everything PROGRAM --help
# lists: each option, each entry of its lists (commands, variables, keys,
# exit statuses) and each section.
#
#   tests/man/help_in_page.sh PROGRAM PAGE
set -uo pipefail
program=$1
page=$2
help=$("$program" --help) || { echo "FAILED: $program --help ends with status $?"; exit 1; }
shown=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>&1) || { echo "FAILED: man cannot show $page"; exit 1; }
shown=$(tr -s ' \t' '  ' <<<"$shown")

failed=0
missing() {
  echo "FAILED: $page does not show $1"
  failed=1
}
# An entry of a list: indented, then two spaces or more before what it says
# (but the usage's other forms).
entries=$(sed -nE 's/^ {1,10}([^ ]+( [^ ]+)*) {2,}[^ ].*$/\1/p' <<<"$help" | grep -v '^or:')
options=$(grep -oE '(^|[ ,])--?[A-Za-z0-9][-A-Za-z0-9]*' <<<"$(grep -E '^ {1,10}-' <<<"$help")" | tr -d ' ,')
sections=$(sed -nE 's/^([A-Z][A-Za-z ]*):$/\1/p' <<<"$help" | tr '[:lower:]' '[:upper:]')
[ -n "$options" ] || missing "any option: $program --help lists none"
while read -r option; do
  grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$shown" || missing "the option $option"
done <<<"$options"
while read -r entry; do
  [ -z "$entry" ] || grep -qF -- "$entry" <<<"$shown" || missing "the entry \"$entry\""
done <<<"$entries"
while read -r section; do
  [ -z "$section" ] || grep -qx "$section" <<<"$shown" || missing "the section $section"
done <<<"$sections"
[ "$failed" -eq 0 ] && echo "$page shows every option, entry and section of $program --help"
exit "$failed"
