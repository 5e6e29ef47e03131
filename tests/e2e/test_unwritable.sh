#!/usr/bin/env bash
# Answers that cannot be saved, with the real binary: a file-size limit
# (ulimit -f) that stops the file in its head or in its body, a directory of
# the answer file's name, a full disk and a read-only current directory. Each
# time the form runs to its end with the notice on screen, the labels and
# echoes keep working, the menu comes back and the program ends normally.
# Tests run as root, so nothing here relies on permission bits; the disk
# cases need a private mount namespace and are skipped where there is none.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Dist, answered with digits only (a Caps Lock left on by the chaser changes nothing).
fill_dist_form() {
  e2e_wait_for "Distribution Site Application"
  e2e_keys Enter
  e2e_wait_for "Real Name"
  local answer
  for answer in 11 22 33 5551234567 5557654321 66 5552223333 88 99 1 2; do
    e2e_type "$answer"
    e2e_keys Enter
  done
}

# The run: the notice, the form finished, a key, the menu again, Esc, 0.
expect_unsaved_run() {
  local what=$1
  fill_dist_form
  e2e_wait_for "Cant Save Answer File · QM_DIST.APP"
  e2e_wait_for "Answers NOT Saved, Press a Key.."
  e2e_screen | grep -qF "to Download the newest Releases [Yes/No] ■ 2" ||
    e2e_fail "$what: the last answer was not drawn"
  e2e_screen | grep -qF "Real Name      ■ 11" || e2e_fail "$what: the first answer is gone"
  e2e_keys Space
  e2e_wait_for "Distribution Site Application"
  e2e_keys Escape
  e2e_expect_exit 0 15
  e2e_check_sane
  e2e_check_stty_unchanged
  e2e_screen | grep -qE "^QM_DIST.APP could not be written: .+" ||
    e2e_fail "$what: the terminal does not say the answer file failed"
  echo "$what: the notice, the form finished, exit 0"
}

answer_file_size() { stat -c %s "$1" 2>/dev/null || echo missing; }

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

# The program in a private mount namespace, its current directory a small
# tmpfs set up by SETUP; what it wrote is copied out when it ends.
in_own_disk() {
  local setup=$1
  mkdir -p "$E2E_DIR/disk"
  rm -f "$E2E_DIR/disk.QM_DIST.APP"
  # shellcheck disable=SC2016
  E2E_WRAP=(unshare -m --propagation private sh -c \
    "$setup"' && cd "$0" && { "$@"; code=$?; cp -p QM_DIST.APP "$0.QM_DIST.APP" 2>/dev/null; exit $code; }' \
    "$E2E_DIR/disk")
}
if unshare -m --propagation private sh -c "mount -t tmpfs tmpfs '$E2E_DIR'" 2>/dev/null; then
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
else
  echo "SKIP: full disk and read-only directory (no private mount namespace here)"
fi
e2e_pass
