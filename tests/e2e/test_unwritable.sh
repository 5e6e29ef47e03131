#!/usr/bin/env bash
# Answers that cannot be saved, with the real binary: a file-size limit
# (ulimit -f) that stops the file in its head or in its body, and a directory
# of the answer file's name (a full disk and a read-only directory:
# test_unwritable_disk.sh). Each time the form runs to its end with the notice
# on screen, the labels and echoes keep working, the menu comes back and the
# program ends normally. Tests run as root, so nothing here relies on
# permission bits.
source "$(dirname "$0")/unwritable_lib.sh"
e2e_init "$@"

# A file-size limit: the writes past it fail, the program is not killed.
for limit in 1024 1500; do
  rm -rf "$E2E_DIR"/QM_*
  E2E_WRAP=(prlimit "--fsize=$limit")
  e2e_start /N
  expect_unsaved_run "a file-size limit of $limit bytes"
  size=$(answer_file_size "$E2E_DIR/QM_DIST.APP")
  # The file holds what was handed over up to the limit, and nothing after it.
  [ "$size" = "$limit" ] || e2e_fail "limit $limit: answer file of $size bytes"
done
E2E_WRAP=()

rm -rf "$E2E_DIR"/QM_*
mkdir "$E2E_DIR/QM_DIST.APP"
e2e_start /N
expect_unsaved_run "a directory named QM_DIST.APP"
[ -d "$E2E_DIR/QM_DIST.APP" ] || e2e_fail "the directory was replaced"
rmdir "$E2E_DIR/QM_DIST.APP"

e2e_pass
