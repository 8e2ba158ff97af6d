# What the releases' shell tests share, sourced: a scratch folder $work,
# removed at the end, and `fail`, which says what is wrong and lets the test
# go on; `finish MESSAGE` ends the test, saying MESSAGE where nothing failed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
finish() {
  [ "$failed" -eq 0 ] && echo "$*"
  exit "$failed"
}
