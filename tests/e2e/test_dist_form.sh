#!/usr/bin/env bash
# A whole distribution-site form typed in a real terminal, with accented
# names, a pound sign, a half and a character code page 437 lacks: the
# answer file holds their CP437 bytes, byte for byte.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_need iconv

e2e_start /N
e2e_open_dist_form

e2e_answer_dist_accented
e2e_keys Escape
e2e_expect_exit 0
e2e_check_sane
e2e_screen | grep -qxF "Answers saved in QM_DIST.APP" || e2e_fail "the terminal does not name the answer file"

file="$E2E_DIR/QM_DIST.APP"
[ -f "$file" ] || e2e_fail "no QM_DIST.APP"
lines=$(grep -c $'\r$' "$file")
[ "$lines" = 37 ] || e2e_fail "QM_DIST.APP has $lines lines, expected 37"
expected="$E2E_DIR/.expected_body"
printf '%s\r\n' \
  "" \
  "" \
  " ■■ Distrobution Application ■■ " \
  "" \
  " · Real Name      ■  José Müller" \
  " · Handle/Alias   ■  Zéphyr" \
  " · City           ■  Zürich" \
  " · Voice Number   ■  555-123-4567" \
  " · Data/Fax/Beep? ■  555-765-4321" \
  " · BBS Name       ■  The £½ Gallery" \
  " · BBS Number     ■  555-222-3333" \
  " · BBS VNET@Node  ■  12/345" \
  " · Online Meggage ■  Oui" \
  "" \
  " · Do you agree to Create The Quillmarstone Areas on " \
  " · your BBS System? [Yes/No] ■  Yes" \
  "" \
  " · Do you agree to Call Ashfallow atleast once a week " \
  " · to Download the newest Releases [Yes/No] ■  Yes" \
  "" | iconv -f UTF-8 -t CP437 >"$expected" || e2e_fail "iconv failed"
# Line 18 on, byte for byte (the logo above it is the art's business).
body_start=$(grep -b -o $'\r$' "$file" | sed -n 17p | cut -d: -f1)
tail -c +$((body_start + 3)) "$file" | cmp -s - "$expected" ||
  e2e_fail "QM_DIST.APP differs from the expected answers: $(tail -c +$((body_start + 3)) "$file" | cmp - "$expected")"
LC_ALL=C grep -q $'\xc3' "$file" && e2e_fail "UTF-8 bytes in the answer file"
e2e_pass
