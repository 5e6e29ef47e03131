# The example kit's two forms as the kit tests fill them, and the answer
# files they make. Sourced after lib.sh (or door_lib.sh); KIT is the kit.
KIT="${KIT:-$SRC_DIR/kits/night-owls}"

# The answer file: the kit's logo (its UTF-8 text as CP437), two blank lines,
# then the lines given, each ended with CR LF.
expected_file() {
  iconv -f UTF-8 -t CP437 "$KIT/LOGO.TXT" | sed 's/$/\r/'
  printf '\r\n\r\n'
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP437
}

# From the menu: the member form, "what do you make" answered with $1.
kit_fill_member_form() {
  e2e_wait_for "Member Application" "${2:-20}"
  e2e_wait_for "Board Application"
  e2e_keys Enter
  e2e_wait_for "Handle"
  e2e_answer "Hoot" "■ Hoot" "What do you make"
  e2e_answer "$1" "$1" "Will you release"
  e2e_answer "Yes" "[Yes/No] ■ Yes" ""
}

# From the menu: down to the board form and its three answers.
kit_fill_board_form() {
  e2e_wait_for "Board Application"
  e2e_keys Down
  sleep 0.3
  e2e_keys Enter
  e2e_wait_for "Board name"
  e2e_answer "The Roost" "■ The Roost" "Board number"
  e2e_answer "5551234567" "■ 555-123-4567" "carry every release"
  e2e_answer "No" "[Yes/No] ■ No" ""
}

# The two answer files those make (the member's with $1 as what they make).
kit_expected_member() {
  expected_file " ■■ Night Owls Member Application ■■ " "" \
    " · Handle        ■  Hoot" "" \
    " · What do you make (art, music, code), and with what? " \
    "    $1" "" \
    " · Will you release with us every month? [Yes/No] ■  Yes" ""
}
kit_expected_board() {
  expected_file " ■■ Night Owls Board Application ■■ " "" \
    " · Board name    ■  The Roost" \
    " · Board number  ■  555-123-4567" "" \
    " · Will you carry every release? [Yes/No] ■  No" ""
}
