#!/usr/bin/env bash
# All seven forms filled in an 80x26 window over the answer files of an
# earlier run, then Esc: below the farewell the terminal names the seven new
# files and the seven kept ones, and the farewell picture stays whole on the
# display (only its blank head may scroll away).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

files=(QM_DIST QM_PROG QM_VSCR QM_MULT QM_GRPX QM_ANSI QM_COMP)
# The questions of each form, in the menu's order.
questions=(11 17 17 17 17 17 17)
for f in "${files[@]}"; do printf 'an earlier run\r\n' >"$E2E_DIR/$f.APP"; done

e2e_start /N
e2e_wait_for "Distribution Site Application" 15
for k in "${!files[@]}"; do
  if [ "$k" -gt 0 ]; then
    e2e_keys Down
    sleep 0.3
  fi
  e2e_keys Enter
  # (The scriptor's picture comes before its form and waits for a key.)
  if [ "${files[$k]}" = QM_VSCR ]; then
    sleep 1
    e2e_keys Space
  fi
  e2e_wait_for "Real Name" 15
  for _ in $(seq "${questions[$k]}"); do
    e2e_keys Enter
    sleep 0.1
  done
  e2e_wait_until '[ -f "$E2E_DIR/${files[$k]}.BAK" ]' 15 || e2e_fail "no ${files[$k]}.BAK"
  e2e_wait_for "RadaDiza Programming Member" 15
  sleep 1
done

e2e_keys Escape
e2e_wait_for "Thank you for applying." 15
farewell=$(e2e_screen | head -n 25)
e2e_expect_exit 0 20
after=$(e2e_screen)

# The farewell's rows from its first that is not blank, as they stood, one
# block somewhere on the final screen.
picture=$(sed -n '/[^ ]/,$p' <<<"$farewell" | sed -e :a -e '/^ *$/{$d;N;ba' -e '}')
grep -qxF -- "$(head -n1 <<<"$picture")" <<<"$after" || e2e_fail "the farewell's first row scrolled away"
first=$(grep -nxF -- "$(head -n1 <<<"$picture")" <<<"$after" | head -n1 | cut -d: -f1)
rows=$(wc -l <<<"$picture")
[ "$(sed -n "${first},$((first + rows - 1))p" <<<"$after")" = "$picture" ] ||
  e2e_fail "the farewell is not whole after the exit lines"
for f in "${files[@]}"; do
  grep -qF "$f.APP" <<<"$after" || e2e_fail "$f.APP is not named"
  grep -qF "$f.BAK" <<<"$after" || e2e_fail "$f.BAK is not named"
  [ "$(cat "$E2E_DIR/$f.BAK")" = $'an earlier run\r' ] || e2e_fail "$f.BAK is not the earlier run's file"
done
e2e_check_sane
e2e_pass
