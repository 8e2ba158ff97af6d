#!/usr/bin/env bash
# The package's copyright file says what linking FFmpeg's libraries makes of
# a program exactly when the program as built links them, naming it.
#
#   tests/packaging/copyright_test.sh COPYRIGHT PROGRAM...
set -uo pipefail
copyright=$1
shift
source "$(dirname "$0")/checks.sh"
text=$(tr '\n' ' ' <"$copyright" | tr -s ' ')
linking=()
for program in "$@"; do
  # ldd's whole answer first: grep -q leaving early would end ldd by SIGPIPE,
  # which pipefail reads as no match.
  libraries=$(ldd "$program")
  grep -q 'libavcodec\.so' <<<"$libraries" && linking+=("$(basename "$program")")
done
if [ ${#linking[@]} -eq 0 ]; then
  if grep -q "FFmpeg" <<<"$text"; then
    fail "no program links FFmpeg, yet $copyright speaks of it"
  fi
else
  names=$(printf '%s and ' "${linking[@]}")
  names=${names% and }
  for part in "$names links? FFmpeg's libraries" "/usr/share/common-licenses/GPL-2"; do
    if ! grep -qE -- "$part" <<<"$text"; then
      fail "$copyright does not say \"$part\""
    fi
  done
fi
finish "$copyright speaks of FFmpeg for the programs that link it: ${linking[*]:-none}"
