#!/usr/bin/env bash
# The background music in the real program, on SDL's disk output: once the
# card is found the module plays at 16,000 frames a second, also when its
# signature is one no tracker wrote; it is ramped down and the output closed
# on every way out (Esc, SIGTERM, SIGINT, SIGHUP), and without QM_MUSIC.DAT
# the message waits for a key and the program goes on.
source "$(dirname "$0")/music_lib.sh"
music_init "$@"
cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/" || e2e_fail "no QM_MUSIC.DAT in the source tree"

run_to_menu_with_music "Esc"
e2e_keys Escape
e2e_expect_exit 0 15
e2e_check_sane
expect_stopped "Esc"
echo "Esc: music played, ramped down and closed"

# A whole module with a signature no tracker writes plays all the same.
for signature in ZZZZ '\0\0\0\0'; do
  cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/QM_MUSIC.DAT"
  printf "$signature" | dd of="$E2E_DIR/QM_MUSIC.DAT" bs=1 seek=1080 conv=notrunc status=none
  [ "$(od -An -tx1 -j1080 -N4 "$E2E_DIR/QM_MUSIC.DAT" | tr -d ' ')" != 4d2e4b2e ] ||
    e2e_fail "the copy still has the M.K. signature"
  run_to_menu_with_music "signature $signature"
  e2e_screen | grep -qF "ERROR" && e2e_fail "signature $signature: an error was reported"
  e2e_keys Escape
  e2e_expect_exit 0 15
  expect_stopped "signature $signature"
  echo "signature $signature: played, stopped"
done
cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/QM_MUSIC.DAT"

for sig in TERM INT HUP; do
  run_to_menu_with_music "SIG$sig"
  kill -"$sig" "$(e2e_pid)" || e2e_fail "no program to signal"
  e2e_expect_exit 255
  e2e_check_sane
  expect_stopped "SIG$sig"
  echo "SIG$sig: music ramped down and closed, 255"
done

rm -f "$E2E_DIR/QM_MUSIC.DAT"
e2e_binary_alone
e2e_start
e2e_wait_for "Cant Locate Mod, or Error in MOD File!" 15
[ "$(e2e_row 12)" = "·QM· ERROR ■ Cant Locate Mod, or Error in MOD File!" ] ||
  e2e_fail "row 12: $(e2e_row 12)"
[ "$(e2e_row 13)" = "           ■ Application Generator will Continue Without Music" ] ||
  e2e_fail "row 13: $(e2e_row 13)"
[ "$(e2e_row 14)" = "           ■ Music File is Called · QM_MUSIC.DAT" ] || e2e_fail "row 14: $(e2e_row 14)"
sleep 1
e2e_screen | grep -qF "Distribution Site Application" && e2e_fail "the message did not wait for a key"
e2e_type x
e2e_wait_for "Distribution Site Application" 10
e2e_keys Escape
e2e_expect_exit 0 15
e2e_check_sane
echo "no module: message, one key, on without music"
e2e_pass
