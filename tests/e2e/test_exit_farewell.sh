#!/usr/bin/env bash
# Every break way while the farewell art flashes in. The program may finish
# its flash and end normally first (0); either way the terminal is as it was.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_every_way farewell "0|255"
e2e_pass
