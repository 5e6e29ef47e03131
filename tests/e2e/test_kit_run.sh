#!/usr/bin/env bash
# The example kit run by qmapp in a real terminal: its menu and both forms
# filled as a user fills them, each answer file byte for byte as the kit's
# forms say, and qmanswers --kit shows them. Then a kit that stands in the
# answer directory itself (qmapp --kit .) with a farewell saved with iCE
# colours and links at its answer files' names: the farewell shows its
# bright backgrounds, and no answer goes through a link.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_need iconv
source "$(dirname "$0")/kit_lib.sh"
QMANSWERS="$(dirname "$QMAPP")/qmanswers"
MAKE="ANSI art in PabloDraw"

e2e_start --kit "$KIT"
kit_fill_member_form "$MAKE"
kit_fill_board_form
e2e_wait_for "Member Application"
e2e_keys Escape
e2e_wait_for "see you on the line"
e2e_expect_exit 0 15
e2e_screen | grep -qxF "Answers saved in NO_MEMB.APP" || e2e_fail "the terminal does not name NO_MEMB.APP"
e2e_screen | grep -qxF "Answers saved in NO_BOARD.APP" || e2e_fail "the terminal does not name NO_BOARD.APP"

kit_expected_member "$MAKE" >"$E2E_DIR/.member"
kit_expected_board >"$E2E_DIR/.board"
cmp "$E2E_DIR/NO_MEMB.APP" "$E2E_DIR/.member" || e2e_fail "NO_MEMB.APP is not as the form says"
cmp "$E2E_DIR/NO_BOARD.APP" "$E2E_DIR/.board" || e2e_fail "NO_BOARD.APP is not as the form says"
ls "$E2E_DIR" | grep -q '^QM_' && e2e_fail "a file of the built-in generator was written"
shown=$("$QMANSWERS" --kit "$KIT" show "$E2E_DIR/NO_BOARD.APP") || e2e_fail "qmanswers show: $shown"
grep -qF " · Board number  ■  555-123-4567" <<<"$shown" || e2e_fail "qmanswers show: $shown"
echo "the example kit: both forms, both answer files as the forms say"

# The kit in the answer directory, with the iCE fixture for its farewell
# (the picture that stays once the program has ended) and links where its
# answer files go, to a file outside and to nowhere yet.
rm -f "$E2E_DIR"/*.APP
cp "$KIT"/* "$E2E_DIR/"
cp "$SRC_DIR/tests/fixtures/kits/editor_ice.ans" "$E2E_DIR/BYE.ANS"
mkdir "$E2E_DIR/outside"
printf 'mine\n' >"$E2E_DIR/outside/profile"
ln -s outside/profile "$E2E_DIR/NO_MEMB.APP"
ln -s outside/nothing-yet "$E2E_DIR/NO_BOARD.APP"
e2e_start --kit .
kit_fill_member_form "$MAKE"
e2e_wait_for "Cant Save Answer File · NO_MEMB.APP"
e2e_keys Space
kit_fill_board_form
e2e_wait_for "Cant Save Answer File · NO_BOARD.APP"
e2e_keys Space
e2e_wait_for "Member Application"
e2e_keys Escape
e2e_expect_exit 0 15
e2e_screen | grep -qxF "NO_MEMB.APP could not be written: a link stands at its name" ||
  e2e_fail "the terminal does not say NO_MEMB.APP failed"
# The farewell's top row on bright red (colour 12), and the backgrounds 8
# (dark grey) and 15 (white) as such: with the blink on, all three would be
# dark.
farewell=$(e2e_tmux capture-pane -p -e -S -10 -t "$E2E_SESSION")  # the rows scrolled away too
grep "THE NIGHT OWLS" <<<"$farewell" | grep -q "48;2;255;85;85m" ||
  e2e_fail "the farewell's first row is not on bright red: $(grep "THE NIGHT" <<<"$farewell" | cat -v)"
row=$(grep "bright backgrounds:" <<<"$farewell")
grep -q "48;2;85;85;85m \S*8 " <<<"$row" && grep -q "48;2;255;255;255m \S*15" <<<"$row" ||
  e2e_fail "the backgrounds 8 and 15 are not dark grey and white: $(cat -v <<<"$row")"
[ "$(cat "$E2E_DIR/outside/profile")" = mine ] || e2e_fail "the answers went through the link"
[ ! -e "$E2E_DIR/outside/nothing-yet" ] || e2e_fail "a file was made through the dangling link"
[ -L "$E2E_DIR/NO_MEMB.APP" ] && [ -L "$E2E_DIR/NO_BOARD.APP" ] || e2e_fail "a link was replaced"
e2e_pass
