#!/usr/bin/env bash
# SIGTERM in the middle of a form: the program takes its break path (exit
# code 255) and the answer file holds every answer line finished before it.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_need iconv

e2e_start /N
e2e_half_fill_dist_form
pid=$(e2e_pid) || e2e_fail "no program process"
kill -TERM "$pid"
e2e_expect_exit 255
e2e_check_sane
e2e_screen | grep -qxF "QM_DIST.APP holds the answers up to the break" ||
  e2e_fail "the terminal does not say the answer file was broken off"

file="$E2E_DIR/QM_DIST.APP"
[ -f "$file" ] || e2e_fail "no QM_DIST.APP"
expected="$E2E_DIR/.expected_body"
{
  printf '%s\r\n' "" "" " ■■ Distrobution Application ■■ " "" \
    " · Real Name      ■  007" " · Handle/Alias   ■  4/4"
  printf '%s' " · City           ■  "
} | iconv -f UTF-8 -t CP437 >"$expected" || e2e_fail "iconv failed"
lines=$(grep -c $'\r$' "$file")
[ "$lines" = 23 ] || e2e_fail "QM_DIST.APP has $lines complete lines, expected 23"
body_start=$(grep -b -o $'\r$' "$file" | sed -n 17p | cut -d: -f1)
tail -c +$((body_start + 3)) "$file" | cmp -s - "$expected" ||
  e2e_fail "QM_DIST.APP does not hold the finished answers: $(tail -c +$((body_start + 3)) "$file" | cmp - "$expected")"
e2e_pass
