#!/usr/bin/env bash
# The door behind a BBS that listens on a temporary port for its door to
# connect back to (its "socket" door type), the door still in a
# pseudo-terminal and DOOR32.SYS still with handle -1: with --connect the
# caller sees qmapp's screens row by row through the CP437 transcoder, the
# answer file is qmapp's, and nothing lands in the pseudo-terminal. Without
# --safe-glyphs the arrows that the transcoder hands on as controls are
# missing, and nothing else on their row moves. With an ENiGMA½ drop file and
# no --connect the door finds nobody reading and ends with a log line.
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

# ENiGMA's socket door type started without --connect: the door is left on a
# pseudo-terminal that never reaches the caller. It says so in its log and
# ends within seconds, instead of leaving the caller before a blank screen.
pty_bbs_start socket cp437 --board $'Another Fine ENiGMA\xab BBS' -- -d '{dropFilePath}' \
  --output ansi --log "$E2E_DIR/nobody.log" -- /N
pty_call nobody
started=$(date +%s%3N)
e2e_wait_for "Stand-in BBS doors menu" 15
took=$(($(date +%s%3N) - started))
door_bbs_wait 10
[ "$(door_exit_of 1)" = 2 ] || e2e_fail "nobody reading: the door ended with $(door_exit_of 1)"
((took < 8000)) || e2e_fail "nobody reading: the door took $took ms to end"
grep -q "does not read this line .*--connect 127.0.0.1:{srvPort}" "$E2E_DIR/nobody.log" ||
  e2e_fail "the log does not say what to do: $(cat "$E2E_DIR/nobody.log")"
grep -q "the drop file is ENiGMA" "$E2E_DIR/nobody.log" ||
  e2e_fail "the log does not name the BBS: $(cat "$E2E_DIR/nobody.log")"
e2e_pass
