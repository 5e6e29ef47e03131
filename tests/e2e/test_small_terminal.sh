#!/usr/bin/env bash
# A terminal smaller than 80x25 gets a notice with both sizes; once it is made
# large enough the whole screen is drawn again, lamps included, and the
# program has gone on meanwhile.
source "$(dirname "$0")/lib.sh"
E2E_COLS=70 E2E_ROWS=20
e2e_init "$@"
e2e_start /N
e2e_wait_for "Terminal too small: 70x20."
e2e_screen | grep -qF "80x25" || e2e_fail "the notice does not say what size is needed"
e2e_resize 80 26
e2e_wait_for "Distribution Site Application"
e2e_wait_for "F7 F8 F9 lock keys"
e2e_screen | grep -qF "too small" && e2e_fail "the notice is still there"
e2e_resize 60 26
e2e_wait_for "Terminal too small: 60x26."
e2e_resize 80 26
e2e_wait_gone "too small"
e2e_wait_for "Distribution Site Application"
e2e_keys Escape
e2e_expect_exit 0 15
e2e_check_sane
e2e_pass
