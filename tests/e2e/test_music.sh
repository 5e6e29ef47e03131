#!/usr/bin/env bash
# The background music in the real program, on SDL's disk output: once the
# card is found the module plays at 16,000 frames a second, also when its
# signature is one no tracker wrote; it is ramped down and the output closed
# on every way out (Esc, SIGTERM, SIGINT, SIGHUP), and without QM_MUSIC.DAT
# the message waits for a key and the program goes on.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v sox >/dev/null || { echo "SKIP: sox is not installed"; exit 0; }

AUDIO="$E2E_DIR/audio.raw"
E2E_ENV=(SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$AUDIO" QM_SBCARD=220,5)
cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/" || e2e_fail "no QM_MUSIC.DAT in the source tree"

size() { stat -c %s "$AUDIO" 2>/dev/null || echo 0; }
rms_db() {
  sox -t raw -r 16000 -e signed -b 16 -c 2 "$AUDIO" -n stats 2>&1 |
    awk '/^RMS lev dB/ { print int($4) }'
}
# The last 16 ms written are silence: the music was ramped down, not cut
# (the unit tests look at the ramp itself).
ends_silent() { ! tail -c 1024 "$AUDIO" | od -An -tx1 | grep -q '[1-9a-f]'; }

run_to_menu_with_music() {
  rm -f "$AUDIO"
  e2e_start
  e2e_wait_for "SoundBlaster Detected" 15
  e2e_wait_for "Distribution Site Application" 20
  local before after
  before=$(size)
  sleep 2
  after=$(size)
  local rate=$(((after - before) / 4 / 2))
  [ "$rate" -gt 9000 ] && [ "$rate" -lt 20000 ] ||
    e2e_fail "$1: $rate frames a second written, want about 16000"
  local db
  db=$(rms_db)
  [ "${db:--99}" -gt -35 ] || e2e_fail "$1: the music is silent (RMS ${db:-?} dB)"
}

expect_stopped() {
  ends_silent || e2e_fail "$1: the music did not end in silence"
  local stopped
  stopped=$(size)
  sleep 0.5
  [ "$(size)" = "$stopped" ] || e2e_fail "$1: the audio output is still being written"
}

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
