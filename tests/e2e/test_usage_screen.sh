#!/usr/bin/env bash
# An invalid switch: the usage screen in its colours, exit code 5, and a
# terminal left as it was with the usage text still on screen.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start /X
e2e_expect_exit 5
screen=$(e2e_screen)
grep -qF "/S · Doesn't Play the Sound Tracker Module" <<<"$screen" || e2e_fail "no /S line"
grep -qF "/N · Skips the whole SBCard Detection phase" <<<"$screen" || e2e_fail "no /N line"
grep -qF "Invalid Parameter ■ /X" <<<"$screen" || e2e_fail "no invalid-parameter line"
e2e_check_sane
e2e_pass
