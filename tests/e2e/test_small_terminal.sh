#!/usr/bin/env bash
# A window smaller than 80x25: a notice with both sizes says that the program
# waits, and the emulated PC stands still until the window is large enough.
# Started at 80x24 and enlarged 10 s later, the detection screen is seen from
# its start; made small in the menu, a key typed meanwhile waits and is taken
# once the whole screen has come back.
source "$(dirname "$0")/lib.sh"
E2E_COLS=80 E2E_ROWS=24
e2e_init "$@"
E2E_ENV=(SDL_AUDIODRIVER=nonexistent)
e2e_start
e2e_wait_for "Terminal too small: 80x24."
e2e_screen | grep -qF "80x25" || e2e_fail "the notice does not say what size is needed"
e2e_screen | grep -qF "waits" || e2e_fail "the notice does not say that the program waits"
sleep 10
e2e_screen | grep -qF "Terminal too small: 80x24." || e2e_fail "the notice went away by itself"
e2e_resize 80 26
e2e_wait_for "Detecting Sound Card" 5
e2e_screen | grep -qF "No Sound Card Detected" &&
  e2e_fail "the detection screen was not seen from its start: it had run on meanwhile"
e2e_wait_for "No Sound Card Detected" 10
e2e_wait_for "Distribution Site Application" 15
e2e_wait_for "F7 F8 F9 lock keys"

e2e_resize 60 26
e2e_wait_for "Terminal too small: 60x26."
e2e_keys Down
sleep 1
e2e_screen | grep -qF "Distribution Site Application" && e2e_fail "drawn while too small"
e2e_resize 80 26
e2e_wait_gone "too small"
e2e_wait_for "Distribution Site Application"
# The band moved to the second entry: light cyan on cyan.
e2e_wait_until 'e2e_screen_colors | sed -n 12p | grep -qF "48;2;0;170;170"' ||
  e2e_fail "the key typed while small was not taken: $(e2e_screen_colors | sed -n 11,12p | cat -v)"
e2e_keys Escape
e2e_expect_exit 0 15
e2e_check_sane
e2e_pass
