#!/usr/bin/env bash
# The door behind a BBS that cannot hand it a socket: the BBS runs it in a
# pseudo-terminal, writes DOOR32.SYS with handle -1 and transcodes its output
# for a telnet caller in a real terminal. With the drop file alone the door
# finds the caller on standard input and output. Through a CP437-to-UTF-8
# transcoder (--safe-glyphs) and through a UTF-8 one that decodes every read
# on its own, the caller sees qmapp's screens row by row, no log line, and the
# farewell for at least two seconds; the answer file is qmapp's byte for byte.
source "$(dirname "$0")/door_pty_lib.sh"
pty_init "$@"
pty_reference

# CP437, transcoded to UTF-8, the control range passed on as controls.
pty_bbs_start stdio cp437 -- -d '{dropFilePath}' --output ansi --safe-glyphs -- /N
pty_call cp437
pty_walk cp437
pty_check_end cp437
pty_compare cp437 qmapp pty_safe_glyphs

# UTF-8 from the door, decoded by the BBS one read at a time; the log in a file.
pty_bbs_start stdio utf8 -- -d '{dropFilePath}' --output utf8 --log "$E2E_DIR/door.log"
pty_call utf8
pty_walk utf8
pty_check_end utf8
pty_compare utf8 qmapp
[ "$(cat "$E2E_DIR/node1/replacements")" = 0 ] ||
  e2e_fail "characters cut between reads: $(cat "$E2E_DIR/node1/replacements")"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[-+][0-9]{4} qmdoor\[[0-9]+\] node 1: .*standard input and output$' \
  "$E2E_DIR/door.log" || e2e_fail "the log does not say where the caller is: $(cat "$E2E_DIR/door.log")"
grep -q "node 1: the caller left, exit code 0$" "$E2E_DIR/door.log" ||
  e2e_fail "the log does not say how the call ended: $(cat "$E2E_DIR/door.log")"
e2e_pass
