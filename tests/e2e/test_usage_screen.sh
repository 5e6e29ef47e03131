#!/usr/bin/env bash
# An invalid switch: the usage screen in its colours, exit code 5, and a
# terminal left as it was with the usage text still on screen. Standard
# output sent elsewhere changes nothing: the screen is drawn on the terminal.
# In a window too small for it the usage screen waits to be seen.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

check_usage() {
  e2e_expect_exit 5
  local screen
  screen=$(e2e_screen)
  grep -qF "/S · Doesn't Play the Sound Tracker Module" <<<"$screen" || e2e_fail "no /S line"
  grep -qF "/N · Skips the whole SBCard Detection phase" <<<"$screen" || e2e_fail "no /N line"
  grep -qF "Invalid Parameter ■ /X" <<<"$screen" || e2e_fail "no invalid-parameter line"
  # The pipe codes' colours through the standard palette: |W white, |w light
  # grey, |D dark grey ("I", "n", "valid").
  e2e_screen_colors | grep -qF $'\e[38;2;255;255;255mI\e[38;2;170;170;170mn\e[38;2;85;85;85mvalid' ||
    e2e_fail "usage colours are not the DAC's: $(e2e_screen_colors | grep -F Parameter | cat -v)"
  e2e_check_sane
}

e2e_start /X
check_usage

E2E_STDOUT=$E2E_DIR/stdout.txt
e2e_start /X
check_usage
[ ! -s "$E2E_DIR/stdout.txt" ] || e2e_fail "screen output went to standard output"
E2E_STDOUT=

# Without 24-bit colour: the 256-colour set (231 white, 248 grey, 240 dark grey).
E2E_ENV=(COLORTERM=)
e2e_start /X
e2e_expect_exit 5
e2e_screen_colors | grep -qF $'\e[38;5;231mI\e[38;5;248mn\e[38;5;240mvalid' ||
  e2e_fail "256-colour usage: $(e2e_screen_colors | grep -F Parameter | cat -v)"
e2e_check_sane

# Palette mode: the cells go out in the 16 indexed colours while the terminal's
# palette follows the DAC; at the exit that palette is reset, so the last
# screen is drawn once more in colours of its own and keeps the DAC's colours.
E2E_ENV=(QM_PALETTE=1)
e2e_start /X
e2e_expect_exit 5
e2e_screen_colors | grep -qF $'\e[38;2;255;255;255mI\e[38;2;170;170;170mn\e[38;2;85;85;85mvalid' ||
  e2e_fail "palette-mode usage after the exit: $(e2e_screen_colors | grep -F Parameter | cat -v)"
e2e_check_sane

# Started in a window too small for it, the program waits behind the notice,
# and once the window is large enough shows the usage screen, then ends.
E2E_ENV=()
E2E_ROWS=24
e2e_start /X
e2e_wait_for "Terminal too small: 80x24."
sleep 1
[ -f "$E2E_DIR/.exit_code" ] && e2e_fail "the program ended behind the notice"
e2e_resize 80 26
E2E_ROWS=26
check_usage

# A word outside ASCII shows in its CP437 glyphs, as typed keys do.
e2e_start "/é"
e2e_expect_exit 5
e2e_screen | grep -qF "Invalid Parameter ■ /é" ||
  e2e_fail "a non-ASCII argument: $(e2e_screen | grep -F Parameter)"
e2e_check_sane

# A character code page 437 lacks keeps its place: /€N is no /N.
e2e_start "/€N"
e2e_expect_exit 5
e2e_screen | grep -qF "Invalid Parameter ■ /?N" ||
  e2e_fail "an argument with a character CP437 lacks: $(e2e_screen | grep -F Parameter)"
e2e_check_sane
e2e_pass
