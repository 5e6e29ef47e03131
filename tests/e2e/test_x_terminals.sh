#!/usr/bin/env bash
# The program in real X terminals under a virtual display, as a user starts
# it there, without any setting: each draws in the colours it has best, in
# synchronized output only where it has that, and st (which reports every
# request it does not know on its error output) hears nothing it does not
# know. The terminals are each tried when installed; with none, the test is
# skipped.
set -uo pipefail
source "$(dirname "$0")/skip_lib.sh"
QMAPP=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-xterms.XXXXXX")
fail() {
  echo "FAIL [test_x_terminals]: $*" >&2
  exit 1
}
e2e_need Xvfb

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1024x768x24 >"$WORK/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$WORK"' EXIT
read -r -t 10 -u "$displayfd" display || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=:$display
unset COLORTERM QM_COLOR QM_PALETTE

# terminal | its command line up to the program | the colours chosen | lines
# on its error output that are its own (st: its shell went as the program
# ended; xterm: a font the X server lacks)
tried=0
while IFS='|' read -r name start want own; do
  command -v "${start%% *}" >/dev/null || continue
  tried=$((tried + 1))
  rm -f "$WORK/keys.log" "$WORK/code" "$WORK/err"
  # The usage screen: drawn at once, then the program ends with exit code 5.
  $start sh -c "cd '$WORK' && QM_KEYLOG='$WORK/keys.log' '$QMAPP' /X; echo \$? >'$WORK/code'" \
    2>"$WORK/err" &
  term=$!
  for _ in $(seq 100); do [ -s "$WORK/code" ] && break; sleep 0.1; done
  kill "$term" 2>/dev/null
  wait "$term" 2>/dev/null
  [ "$(cat "$WORK/code" 2>/dev/null)" = 5 ] || fail "$name: the program did not end with 5 ($(cat "$WORK/err"))"
  colours=$(grep -o 'colours .*' "$WORK/keys.log")
  [ "$colours" = "colours $want" ] || fail "$name: $colours, want colours $want"
  said=$(grep -vE "${own:-^\$}" "$WORK/err")
  [ -z "$said" ] || fail "$name wrote on its error output: $(sort <<<"$said" | uniq -c)"
  echo "$name: $colours"
done <<'TERMINALS'
st|st -g 80x26 -e|truecolor (by name)|^couldn't read from shell
rxvt-unicode|urxvt -geometry 80x26 -e|truecolor (by name)|
xterm|xterm -geometry 80x26 -e|truecolor|^xterm: cannot load font
TERMINALS
[ "$tried" -gt 0 ] || e2e_need st urxvt xterm
echo "PASS [test_x_terminals]"
