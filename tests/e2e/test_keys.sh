#!/usr/bin/env bash
# Keys as the program gets them: terminal sequences become PC key codes, typed
# UTF-8 becomes CP437, F7-F9 are the lock keys, and a lone Esc is told from a
# sequence well within 100 ms. QM_KEYLOG makes the front end log what it read
# and what it handed to the keyboard.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
log=$E2E_DIR/keys.log
E2E_ENV=(QM_KEYLOG="$log")
e2e_start /N
e2e_wait_for "Distribution Site Application"

# tmux key name, then the key codes the program must see ("lock N": a lock key).
cases=(
  "Up|key 0 72" "Down|key 0 80" "Left|key 0 75" "Right|key 0 77"
  "Home|key 0 71" "End|key 0 79" "PPage|key 0 73" "NPage|key 0 81"
  "IC|key 0 82" "DC|key 0 83" "F1|key 0 59" "F10|key 0 68" "F12|key 0 134"
  "M-x|key 0 45" "C-Left|key 0 115" "BTab|key 0 15"
  "F7|lock 32 0" "F8|lock 64 0" "F9|lock 16 0" "F8|lock 64 0"
)
for c in "${cases[@]}"; do
  name=${c%%|*} want=${c#*|}
  before=$(grep -c ' key \| lock ' "$log" 2>/dev/null)
  e2e_keys "$name"
  e2e_wait_until '[ "$(grep -c " key \| lock " "$log")" -gt "$before" ]' 5 ||
    e2e_fail "$name: nothing arrived"
  got=$(grep ' key \| lock ' "$log" | tail -n +$((before + 1)) | cut -d' ' -f2- | paste -sd,)
  [ "$got" = "$want" ] || e2e_fail "$name arrived as \"$got\", expected \"$want\""
done

# Typed é (UTF-8 c3 a9) is CP437 130; a character CP437 lacks (€) is dropped.
e2e_bytes e2 82 ac c3 a9
e2e_wait_until 'grep -q " key 130 0" "$log"' 5 || e2e_fail "é did not arrive as 130"
grep -q ' key 0 0$\| key 226\| key 128 ' "$log" && e2e_fail "€ arrived as a key"

# A lone Esc: the Esc key, soon after its byte was read; it ends the menu.
e2e_keys Escape
e2e_wait_until 'grep -q " key 27 1" "$log"' 5 || e2e_fail "Esc did not arrive"
read_ms=$(grep ' read 1b$' "$log" | tail -1 | cut -d' ' -f1)
key_ms=$(grep ' key 27 1$' "$log" | tail -1 | cut -d' ' -f1)
[ -n "$read_ms" ] || e2e_fail "no lone Esc byte in the log"
delay=$(awk -v a="$read_ms" -v b="$key_ms" 'BEGIN { printf "%d", b - a }')
echo "Esc decided after $delay ms"
[ "$delay" -lt 100 ] || e2e_fail "Esc took $delay ms"
e2e_expect_exit 0 15
e2e_check_sane
e2e_pass
