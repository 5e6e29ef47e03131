# Helpers for the end-to-end tests of answers that cannot be saved.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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
