#!/usr/bin/env bash
# The break key and SIGINT, SIGTERM, SIGHUP while the title art flashes in.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
exit_every_way title
e2e_pass
