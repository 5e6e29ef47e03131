#!/usr/bin/env bash
# Every break way in the middle of a form field: exit code 255, and the answer
# file holds exactly the answer lines finished before it.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_every_way form
e2e_pass
