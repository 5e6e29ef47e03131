#!/usr/bin/env bash
# The menu in a real terminal: the description scrolls along row 19, Down
# moves the light-cyan-on-cyan band, Esc leaves through the farewell screen
# with code 0, Enter on the first entry starts its form with the keyboard's
# own lock state, and letters typed there after F8 has lit Caps Lock arrive
# in the other case until F8 again.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

readonly FIRST="Distribution Site Application"
readonly SECOND="RadaDiza Programming Member Application"

# The SGR codes tmux reports for a row, up to the first letter of TEXT.
colours_before() { e2e_screen_colors | sed -n "${1}p" | sed -E "s/ *$2.*//"; }

# True when the colours that lead up to TEXT on row N are light cyan on cyan
# (24-bit, 256-colour or 16-colour spelling).
highlighted() {
  local sgr
  sgr=$(colours_before "$1" "$2")
  grep -qE '38;2;85;255;255|38;5;14[^0-9]|\[96m|;96[;m]' <<<"$sgr" &&
    grep -qE '48;2;0;170;170|48;5;6[^0-9]|\[46m|;46[;m]' <<<"$sgr"
}

# Column of the first "Become" on row 19, 0 when it is not there.
become_at() { e2e_row 19 | awk '{ print index($0, "Become") }'; }

e2e_start /N
e2e_wait_for "$FIRST"
e2e_wait_for "Become"

# The description moves left as time goes on.
scrolled=0
for _ in 1 2 3 4 5 6 7 8 9 10; do
  a=$(become_at)
  sleep 0.2
  b=$(become_at)
  if [ "$a" -gt 0 ] && [ "$b" -gt 0 ] && [ "$b" -lt "$a" ]; then
    scrolled=1
    break
  fi
done
[ "$scrolled" = 1 ] || e2e_fail "row 19 does not scroll left"

e2e_wait_until 'highlighted 11 "Distribution"' 5 || e2e_fail "first entry not highlighted"
e2e_keys Down
e2e_wait_until 'highlighted 12 "RadaDiza"' 5 || e2e_fail "Down did not highlight row 12"
highlighted 11 "Distribution" && e2e_fail "row 11 still highlighted after Down"
grep -qF "$SECOND" <<<"$(e2e_row 12)" || e2e_fail "row 12 lost its title"

e2e_keys Escape
e2e_expect_exit 0
grep -qF "$FIRST" <<<"$(e2e_screen)" && e2e_fail "the menu is still on screen after Esc"
e2e_check_sane

# A second run: Enter on the first entry starts the distribution-site form.
e2e_tmux kill-server >/dev/null 2>&1
rm -f "$E2E_DIR/.exit_code"
e2e_start /N
e2e_wait_for "Become"
e2e_wait_until 'highlighted 11 "Distribution"' 5 || e2e_fail "first entry not highlighted"
e2e_keys Enter
e2e_wait_gone "$FIRST" 5
e2e_wait_for "Real Name" 10

# The chaser leaves one lamp lit, but the form starts with the keyboard's own
# lock state (none here): the Caps Lock lamp goes out, if it was lit. F8
# lights it, and off again with F8 halfway.
caps_lit() { e2e_row 26 | grep -qF "CAPS ●"; }
e2e_wait_until '! caps_lit' 5 || e2e_fail "the form started with the chaser's Caps Lock"
e2e_keys F8
e2e_wait_until caps_lit 5 || e2e_fail "F8 did not light the Caps Lock lamp"
e2e_type "abC"
e2e_wait_until 'e2e_row 4 | grep -qF "ABc"' 5 || e2e_fail "letters not swapped under Caps Lock"
e2e_keys F8
e2e_wait_until '! caps_lit' 5 || e2e_fail "F8 did not put the Caps Lock lamp out"
e2e_type "deF"
e2e_wait_until 'e2e_row 4 | grep -qF "ABcdeF"' 5 || e2e_fail "letters not as typed after F8"
e2e_pass
