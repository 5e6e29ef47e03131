#!/usr/bin/env bash
# A card but no QM_MUSIC.DAT: every break way while the music's error message
# waits for its key.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_every_way music_error
e2e_pass
