#!/usr/bin/env bash
# The program in real X terminals under a virtual display, as a user starts
# it there, without any setting: each draws in the colours it has best, in
# synchronized output only where it has that, and st (which reports every
# request it does not know on its error output) hears nothing it does not
# know, also when its window is too small (it is not asked for a larger
# one). rxvt-unicode, started at 80x24, takes the size it is asked for and
# the program runs on. The terminals are each tried when installed; with
# none, the test is skipped.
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

# terminal | its command line up to the program | the exit code | the colours
# chosen | lines on its error output that are its own (st: its shell went as
# the program ended; xterm: a font the X server lacks)
tried=0
while IFS='|' read -r name start code want own; do
  command -v "${start%% *}" >/dev/null || continue
  tried=$((tried + 1))
  rm -f "$WORK/keys.log" "$WORK/code" "$WORK/err"
  # The usage screen: drawn at once, then the program ends with exit code 5.
  # In a window that stays too small it waits behind the notice, and a
  # hangup 5 s on ends it with 255.
  $start sh -c "cd '$WORK' && QM_KEYLOG='$WORK/keys.log' \
    timeout --foreground --preserve-status -s HUP 5 '$QMAPP' /X; echo \$? >'$WORK/code'" \
    2>"$WORK/err" &
  term=$!
  for _ in $(seq 100); do [ -s "$WORK/code" ] && break; sleep 0.1; done
  kill "$term" 2>/dev/null
  wait "$term" 2>/dev/null
  [ "$(cat "$WORK/code" 2>/dev/null)" = "$code" ] ||
    fail "$name: the program did not end with $code ($(cat "$WORK/code" 2>/dev/null); $(cat "$WORK/err"))"
  colours=$(grep -o 'colours .*' "$WORK/keys.log")
  [ "$colours" = "colours $want" ] || fail "$name: $colours, want colours $want"
  said=$(grep -vE "${own:-^\$}" "$WORK/err")
  [ -z "$said" ] || fail "$name wrote on its error output: $(sort <<<"$said" | uniq -c)"
  echo "$name: $colours"
done <<'TERMINALS'
st|st -g 80x26 -e|5|truecolor (by name)|^couldn't read from shell
st at 80x24|st -g 80x24 -e|255|truecolor (by name)|^couldn't read from shell
rxvt-unicode|urxvt -geometry 80x26 -e|5|truecolor (by name)|
rxvt-unicode at 80x24|urxvt -geometry 80x24 -e|5|truecolor (by name)|
xterm|xterm -geometry 80x26 -e|5|truecolor|^xterm: cannot load font
TERMINALS
[ "$tried" -gt 0 ] || e2e_need st urxvt xterm
echo "PASS [test_x_terminals]"
