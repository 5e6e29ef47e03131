#!/usr/bin/env bash
# The menu after the whole start-up, with the music playing: the normal end
# (Esc, the farewell, exit code 0) and every break way (255) each stop the
# music cleanly and leave the terminal as it was; so does the usage screen (5).
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_way menu esc 0
exit_every_way menu
exit_way usage none 5
e2e_pass
