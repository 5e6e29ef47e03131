#!/usr/bin/env bash
# A caller with Debian's telnet client in a real terminal fills the
# distribution-site form through the stand-in BBS, accented names included
# (binary mode carries their UTF-8); the door's answer file is byte for byte
# the one qmapp writes for the same answers at the keyboard.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
command -v telnet >/dev/null || { echo "SKIP: telnet is not installed"; exit 0; }

CAPS=0
as_typed() { if [ "$CAPS" = 1 ]; then tr 'a-zA-Z' 'A-Za-z' <<<"$1"; else printf '%s' "$1"; fi; }
answer() {
  e2e_type "$(as_typed "$1")"
  e2e_wait_for "$2"
  e2e_keys Enter
  [ -z "$3" ] || e2e_wait_for "$3"
}
fill_dist() {
  e2e_wait_for "Distribution Site Application" 15
  e2e_keys Enter
  e2e_wait_for "Real Name"
  e2e_type "a"
  e2e_wait_until 'e2e_row 4 | grep -qE "Real Name +■ [aA]"' || e2e_fail "the typed letter was not echoed"
  e2e_row 4 | grep -qE "Real Name +■ A" && CAPS=1
  e2e_keys BSpace
  e2e_wait_until '! e2e_row 4 | grep -qE "Real Name +■ [aA]"' || e2e_fail "Backspace did not step back"
  answer "José Müller" "■ José Müller" "Handle/Alias"
  answer "Zéphyr" "■ Zéphyr" "City"
  answer "Zürich€" "■ Zürich" "Voice Number"
  answer "5551234567" "■ 555-123-4567" "Data/Fax/Beep?"
  answer "5557654321" "■ 555-765-4321" "BBS Name"
  answer "The £½ Gallery" "■ The £½ Gallery" "BBS Number"
  answer "5552223333" "■ 555-222-3333" "BBS VNET@Node"
  answer "12/345" "■ 12/345" "Online Meggage"
  answer "Yes" "■ Yes" "Quillmarstone Areas on"
  answer "Yes" "[Yes/No] ■ Yes" "atleast once a week"
  answer "Yes" "Releases [Yes/No] ■ Yes" ""
  e2e_wait_for "Distribution Site Application"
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
CAPS=0
e2e_start /N
fill_dist
e2e_expect_exit 0
cmp "$door_file" "$E2E_DIR/QM_DIST.APP" || e2e_fail "the door's answer file differs from qmapp's"
e2e_pass
