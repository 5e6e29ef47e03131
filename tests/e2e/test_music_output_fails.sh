#!/usr/bin/env bash
# The sound card's output opens for the probe but not when the music starts:
# the detection screen reports the card, no message blames QM_MUSIC.DAT (it
# is fine), no key is waited for, and the program goes on to its menu.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
SHIM="$(dirname "$QMAPP")/qm_second_audio_open_fails.so"
[ -f "$SHIM" ] || e2e_fail "no $SHIM (built with the tests)"

E2E_ENV=(SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$E2E_DIR/audio.raw" QM_SBCARD=220,5
  "LD_PRELOAD=$SHIM")
cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/" || e2e_fail "no QM_MUSIC.DAT in the source tree"

e2e_start
e2e_wait_for "SoundBlaster Detected" 15
# Until the menu comes, without a key: no error line on the way.
for _ in $(seq 1 1000); do
  screen=$(e2e_screen)
  grep -qF "ERROR" <<<"$screen" && e2e_fail "an error was reported about a good music file"
  grep -qF "Distribution Site Application" <<<"$screen" && break
  sleep 0.02
done
grep -qF "Distribution Site Application" <<<"$screen" || e2e_fail "the menu never came"
e2e_keys Escape
e2e_expect_exit 0 15
e2e_check_sane
echo "output gone after the probe: no error, on to the menu, Esc ends it"
e2e_pass
