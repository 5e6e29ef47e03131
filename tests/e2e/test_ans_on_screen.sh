#!/usr/bin/env bash
# The .ANS fixture (tests/fixtures/kits/editor_ice.ans: iCE colours, cursor
# moves, a SAUCE record) as qmapp shows it in a real terminal: a kit's
# farewell, the screen the program leaves behind. What the terminal holds,
# glyph and colours cell by cell, drawn by ansilove, is pixel for pixel what
# ansilove draws of the .ANS itself (as an art editor shows it). Drawn with
# the dark backgrounds of a display that blinks, it would not be.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ansilove_lib.sh"
e2e_init "$@"
e2e_need ansilove
e2e_need python3
FIXTURE="$SRC_DIR/tests/fixtures/kits/editor_ice.ans"
mkdir "$E2E_DIR/kit"
cp "$SRC_DIR/kits/night-owls"/* "$E2E_DIR/kit/"
cp "$FIXTURE" "$E2E_DIR/kit/BYE.ANS"

e2e_start --kit kit /N
e2e_wait_for "Member Application" 20
e2e_keys Escape
e2e_wait_for "THE NIGHT OWLS" 15
e2e_expect_exit 0 15
e2e_tmux capture-pane -p -e -N -S -40 -t "$E2E_SESSION" >"$E2E_DIR/screen.txt"

why=$(screen_as_bin "$E2E_DIR/screen.txt" "$E2E_DIR/shown.bin" 2>&1) || e2e_fail "the screen: $why"
ansilove -q -i -o "$E2E_DIR/ans.png" "$FIXTURE" || e2e_fail "ansilove could not draw the .ANS"
ansilove -q -i -c 80 -o "$E2E_DIR/shown.png" "$E2E_DIR/shown.bin" || e2e_fail "ansilove could not draw the screen"
got=$(differing_pixels "$E2E_DIR/ans.png" "$E2E_DIR/shown.png") || e2e_fail "could not read the PNG files"
[ "$got" = "640x400 640x400 0" ] ||
  e2e_fail "the screen and the .ANS drawn apart (sizes, differing pixels): $got"

screen_as_bin "$E2E_DIR/screen.txt" "$E2E_DIR/dark.bin" dark || e2e_fail "the screen, dark"
ansilove -q -i -c 80 -o "$E2E_DIR/dark.png" "$E2E_DIR/dark.bin" || e2e_fail "ansilove: the dark screen"
got=$(differing_pixels "$E2E_DIR/ans.png" "$E2E_DIR/dark.png")
[ "${got##* }" -gt 0 ] || e2e_fail "with dark backgrounds the screen looks the same: $got"
e2e_pass
