# Helpers for end-to-end tests that listen to the music on SDL's disk output.
#
#   source "$(dirname "$0")/music_lib.sh"
#   music_init "$@"                      # e2e_init, and the card on the disk output
#   run_to_menu_with_music "what"        # starts qmapp; fails unless it plays
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

music_init() {
  e2e_init "$@"
  e2e_need sox
  AUDIO="$E2E_DIR/audio.raw"
  E2E_ENV=(SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$AUDIO" QM_SBCARD=220,5)
}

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

