#!/usr/bin/env bash
# The door behind a BBS that listens on a temporary port for its door to
# connect back to (its "socket" door type), the door still in a
# pseudo-terminal and DOOR32.SYS still with handle -1: with --connect the
# caller sees qmapp's screens row by row through the CP437 transcoder, the
# answer file is qmapp's, and nothing lands in the pseudo-terminal. Without
# --safe-glyphs the arrows that the transcoder hands on as controls are
# missing, and nothing else on their row moves.
source "$(dirname "$0")/door_pty_lib.sh"
pty_init "$@"
pty_reference

pty_bbs_start socket cp437 -- -d '{dropFilePath}' --connect '127.0.0.1:{srvPort}' \
  --output ansi --safe-glyphs --log "$E2E_DIR/door.log" -- /N
pty_call connect
pty_walk connect
pty_check_end connect
pty_compare connect qmapp pty_safe_glyphs
grep -q "node 1: connected back to 127.0.0.1:" "$E2E_DIR/door.log" ||
  e2e_fail "the log does not say where the door connected: $(cat "$E2E_DIR/door.log")"
[ ! -s "$E2E_DIR/node1/pty.out" ] || e2e_fail "the door wrote to its terminal: $(cat -v "$E2E_DIR/node1/pty.out")"

# The glyphs as they are: the menu with a gap where the arrows are.
pty_bbs_start stdio cp437 -- -d '{dropFilePath}' --output ansi -- /N
pty_call plain
e2e_wait_for "Distribution Site Application" 15
pty_rows "$E2E_DIR/plain.menu" 19
sed 's/[↑↓]/ /g' "$E2E_DIR/qmapp.menu" | diff - "$E2E_DIR/plain.menu" >"$E2E_DIR/diff" ||
  e2e_fail "the menu without --safe-glyphs: $(cat "$E2E_DIR/diff")"
e2e_keys Escape
door_bbs_wait 15
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "without --safe-glyphs: the door ended with $(door_exit_of 1)"
e2e_pass
