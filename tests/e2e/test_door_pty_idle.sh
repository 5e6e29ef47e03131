#!/usr/bin/env bash
# A caller who sits idle behind a BBS with its own idle logout: the door's
# limit comes first, so the caller gets the door's farewell (for at least two
# seconds, before the BBS draws its menu) instead of a cut line, and the door
# ends with 0, not 255.
source "$(dirname "$0")/door_pty_lib.sh"
pty_init "$@"
pty_bbs_start stdio cp437 --idle-logout 8 -- -d '{dropFilePath}' --output ansi --idle 2 -- /N
pty_call idle
e2e_wait_for "Distribution Site Application" 15
e2e_wait_for "applying." 10
FAREWELL_AT=$(date +%s%3N)
e2e_wait_for "Stand-in BBS doors menu" 10
menu_at=$(date +%s%3N)
door_bbs_wait 10
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1)"
(((menu_at - FAREWELL_AT) >= 2000)) || e2e_fail "the farewell showed for $((menu_at - FAREWELL_AT)) ms"
e2e_pass
