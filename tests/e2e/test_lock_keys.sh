#!/usr/bin/env bash
# The lock keys: in a form (where no lamp chaser runs) F8 toggles Caps Lock,
# its lamp on row 26 follows, and typed letters change case with it, as the
# PC's BIOS did. F7 and F9 light Num Lock and Scroll Lock. In the menu the
# lamps chase, each lit alone in turn.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start /N
e2e_wait_for "Distribution Site Application"

# In the menu the lamps chase: each lights alone in turn.
lamp_lit() { e2e_row 26 | grep -qF "$1 ●"; }
seen=""
for _ in $(seq 1 500); do
  row=$(e2e_row 26)
  lit=$(grep -o '[A-Z]* ●' <<<"$row" | tr -d ' ●' | paste -sd+)
  case "$lit" in NUM | CAPS | SCROLL) seen="$seen $lit" ;; esac
  [[ "$seen" == *NUM* && "$seen" == *CAPS* && "$seen" == *SCROLL* ]] && break
  sleep 0.01
done
for name in NUM CAPS SCROLL; do
  [[ "$seen" == *$name* ]] || e2e_fail "the $name lamp never lit alone in the menu (saw:$seen)"
done

e2e_keys Enter
e2e_wait_for "Real Name"

# The chaser may have left Caps Lock lit as the form began.
if lamp_lit CAPS; then caps=1; else caps=0; fi
e2e_type "ab"
if [ $caps = 1 ]; then want=AB; else want=ab; fi
e2e_wait_for "■ $want"

e2e_keys F8
if [ $caps = 1 ]; then
  e2e_wait_until '! lamp_lit CAPS' 5 || e2e_fail "F8 did not put the Caps lamp out"
  want=${want}cd
else
  e2e_wait_until 'lamp_lit CAPS' 5 || e2e_fail "F8 did not light the Caps lamp"
  want=${want}CD
fi
e2e_type "cd"
e2e_wait_for "■ $want"

for lock in "F7 NUM" "F9 SCROLL"; do
  key=${lock% *} name=${lock#* }
  if lamp_lit "$name"; then before=1; else before=0; fi
  e2e_keys "$key"
  if [ $before = 1 ]; then
    e2e_wait_until "! lamp_lit $name" 5 || e2e_fail "$key did not put the $name lamp out"
  else
    e2e_wait_until "lamp_lit $name" 5 || e2e_fail "$key did not light the $name lamp"
  fi
done
e2e_screen | grep -qF "■ $want" || e2e_fail "a lock key reached the form as a key"
e2e_pass
