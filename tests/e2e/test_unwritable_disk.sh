#!/usr/bin/env bash
# Answers that cannot be saved on a disk of their own, with the real binary:
# a full disk and a read-only current directory. Each time the form runs to
# its end with the notice on screen, the menu comes back and the program
# ends normally. The disk is a small tmpfs in a private mount namespace; a
# machine that allows none skips the test.
source "$(dirname "$0")/unwritable_lib.sh"
e2e_init "$@"

unshare -m --propagation private sh -c "mount -t tmpfs tmpfs '$E2E_DIR'" 2>/dev/null ||
  e2e_skip "no private mount namespace here for a disk of its own"
# shellcheck disable=SC2016
in_own_disk 'mount -t tmpfs -o size=8k tmpfs "$0" && { head -c 65536 /dev/zero >"$0/filler" 2>/dev/null; true; }'
e2e_start /N
expect_unsaved_run "a full disk"
size=$(answer_file_size "$E2E_DIR/disk.QM_DIST.APP")
[ "$size" = 0 ] || e2e_fail "full disk: answer file of $size bytes"

# shellcheck disable=SC2016
in_own_disk 'mount -t tmpfs -o ro tmpfs "$0"'
e2e_start /N
expect_unsaved_run "a read-only current directory"
[ ! -e "$E2E_DIR/disk.QM_DIST.APP" ] || e2e_fail "read-only directory: a file was made"
E2E_WRAP=()
e2e_pass
