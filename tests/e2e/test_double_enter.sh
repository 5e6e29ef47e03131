#!/usr/bin/env bash
# A second Enter typed a moment after a form's last answer waits through the
# fade, and the menu takes it: the same form opens again and starts its file
# anew. The finished answers are not lost: they move to QM_DIST.BAK, and the
# lines after the exit say what each file holds.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Fills the Dist form and ends its last answer with Enter, Enter 150 ms apart.
fill_with_double_enter() {
  e2e_start /N
  e2e_open_dist_form
  e2e_answer "John Smith" "■ John Smith" "Handle/Alias"
  local answer
  for answer in Zephyr Springfield 5551234567 5557654321 "The Night Gallery" 5552223333 12/345 Yes Yes; do
    e2e_type "$answer"
    e2e_keys Enter
  done
  e2e_wait_for "Releases [Yes/No]"
  e2e_type "Yes"
  e2e_wait_for "Releases [Yes/No] ■ Yes"
  e2e_keys Enter
  sleep 0.15
  e2e_keys Enter
  # Through the fades the form comes back, empty.
  e2e_wait_until 'e2e_row 4 | grep -q "Real Name" && ! e2e_row 4 | grep -q "John"' 15 ||
    e2e_fail "the form did not open again"
}

# The earlier answers, whole and byte for byte after the logo.
check_kept() {
  local bak="$E2E_DIR/QM_DIST.BAK"
  [ -f "$bak" ] || e2e_fail "no QM_DIST.BAK beside QM_DIST.APP: $(ls "$E2E_DIR")"
  local lines
  lines=$(grep -c $'\r$' "$bak")
  [ "$lines" = 37 ] || e2e_fail "QM_DIST.BAK has $lines lines, expected the finished form's 37"
  local d=$'\xFA' s=$'\xFE'
  printf '%s\r\n' "" "" " $s$s Distrobution Application $s$s " "" \
    " $d Real Name      $s  John Smith" " $d Handle/Alias   $s  Zephyr" \
    " $d City           $s  Springfield" " $d Voice Number   $s  555-123-4567" \
    " $d Data/Fax/Beep? $s  555-765-4321" " $d BBS Name       $s  The Night Gallery" \
    " $d BBS Number     $s  555-222-3333" " $d BBS VNET@Node  $s  12/345" \
    " $d Online Meggage $s  Yes" "" " $d Do you agree to Create The Quillmarstone Areas on " \
    " $d your BBS System? [Yes/No] $s  Yes" "" \
    " $d Do you agree to Call Ashfallow atleast once a week " \
    " $d to Download the newest Releases [Yes/No] $s  Yes" "" >"$E2E_DIR/.want_body"
  local after_logo
  after_logo=$(grep -aob $'\r$' "$bak" | sed -n 17p | cut -d: -f1)
  tail -c +$((after_logo + 3)) "$bak" | cmp -s - "$E2E_DIR/.want_body" ||
    e2e_fail "QM_DIST.BAK is not the finished answers: $(tail -c +$((after_logo + 3)) "$bak" | cmp - "$E2E_DIR/.want_body")"
}

# After the exit with CODE: the earlier file kept whole, and the exit lines
# name the new file as LINE says and the kept one.
check_exit() {
  e2e_expect_exit "$1"
  e2e_check_sane
  check_kept
  e2e_screen | grep -qxF "$2" || e2e_fail "the new file is not told of: no \"$2\""
  e2e_screen | grep -qxF "QM_DIST.BAK holds the finished answers QM_DIST.APP had" ||
    e2e_fail "the exit lines do not name the kept file"
}

# Leaving through the menu: the reopened form answered with empty lines.
fill_with_double_enter
for _ in $(seq 11); do e2e_keys Enter; done
e2e_wait_for "Distribution Site Application" 15
e2e_keys Escape
check_exit 0 "Answers saved in QM_DIST.APP"
grep -qF "Real Name      "$'\xFE'"  "$'\r' "$E2E_DIR/QM_DIST.APP" || e2e_fail "QM_DIST.APP is not the second form's"

# A break in the reopened form: the new file holds what it had, the earlier one is whole.
rm -f "$E2E_DIR"/QM_DIST.*
fill_with_double_enter
# (The form fades in before it makes its file: the break comes once it has.)
e2e_wait_until '[ -f "$E2E_DIR/QM_DIST.BAK" ]' || e2e_fail "the reopened form kept no QM_DIST.BAK"
e2e_keys 'C-\'
check_exit 255 "QM_DIST.APP holds the answers up to the break"
e2e_pass
