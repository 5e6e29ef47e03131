#!/usr/bin/env bash
# A caller with Debian's telnet client in a real terminal fills the
# distribution-site form through the stand-in BBS, accented names included
# (binary mode carries their UTF-8); the door's answer file is byte for byte
# the one qmapp writes for the same answers at the keyboard.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
e2e_need telnet

fill_dist() {
  e2e_open_dist_form 15
  e2e_answer_dist_accented
  e2e_keys Escape
}

# The door, through telnet in an 80x25 pane.
door_bbs_start 1 "" -- -- /N
E2E_SESSION=door
e2e_tmux new-session -d -s door -x 80 -y 25 "telnet 127.0.0.1 $PORT; exec sleep 100000" ||
  e2e_fail "could not start tmux"
fill_dist
door_bbs_wait 15
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1)"
grep -q "UTF-8" "$E2E_DIR/node1/door.log" || e2e_fail "the terminal type did not choose UTF-8: $(cat "$E2E_DIR/node1/door.log")"
e2e_wait_for "Connection closed" 5
door_file=$(echo "$ANSWERS"/1-*/QM_DIST.APP)
[ -f "$door_file" ] || e2e_fail "no answer file from the door"
grep -q $'Z\x82phyr' "$door_file" || e2e_fail "accented letters did not arrive as CP437 bytes"

# qmapp, with the same answers typed at the keyboard.
E2E_SESSION=qm
e2e_start /N
fill_dist
e2e_expect_exit 0
cmp "$door_file" "$E2E_DIR/QM_DIST.APP" || e2e_fail "the door's answer file differs from qmapp's"
e2e_pass
