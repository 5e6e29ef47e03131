#!/usr/bin/env bash
# The break key and SIGINT, SIGTERM, SIGHUP while the start-up hardware report
# runs: exit code 255, a terminal as it was, nothing left behind.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_every_way detection
e2e_pass
