#!/usr/bin/env bash
# The example kit offered over the door: a caller with Debian's telnet client
# in an 80x25 terminal sees the kit's menu and forms through the stand-in
# BBS, fills both, and the answer files are byte for byte as the kit's forms
# say; qmanswers with the kit lists them as complete. A kit that will not run
# ends the door at once with exit code 2 and its problem in the log.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
e2e_need telnet iconv
source "$(dirname "$0")/kit_lib.sh"
QMANSWERS="$(dirname "$QMAPP")/qmanswers"

door_bbs_start 1 "" -- --kit "$KIT" -- /N
E2E_SESSION=door
e2e_tmux new-session -d -s door -x 80 -y 25 "telnet 127.0.0.1 $PORT; exec sleep 100000" ||
  e2e_fail "could not start tmux"
kit_fill_member_form "ANSI art" 15
kit_fill_board_form
e2e_wait_for "Member Application"
e2e_keys Escape
e2e_wait_for "see you on the line" 10
door_bbs_wait 15
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1)"

member=$(echo "$ANSWERS"/1-*/NO_MEMB.APP)
board=$(echo "$ANSWERS"/1-*/NO_BOARD.APP)
[ -f "$member" ] && [ -f "$board" ] || e2e_fail "no answer files: $(ls -R "$ANSWERS")"
grep -q $'^ \xfa Handle        \xfe  Hoot\r$' "$member" || e2e_fail "the member's handle line"
grep -q $'^    ANSI art\r$' "$member" || e2e_fail "the member's indented answer"
grep -q $'^ \xfa Board number  \xfe  555-123-4567\r$' "$board" || e2e_fail "the board's number"
grep -q $'^ \xfa Will you carry every release? \[Yes/No\] \xfe  No\r$' "$board" ||
  e2e_fail "the board's choice"
head -2 "$member" | tail -1 | grep -q "█▄ █" && e2e_fail "the logo is CP437, not UTF-8"
grep -qa $'\xdb\xdc \xdb' "$member" || e2e_fail "the kit's logo is not at the head"
# Whole, byte for byte.
kit_expected_member "ANSI art" >"$E2E_DIR/.member"
kit_expected_board >"$E2E_DIR/.board"
cmp "$member" "$E2E_DIR/.member" || e2e_fail "NO_MEMB.APP is not as the form says"
cmp "$board" "$E2E_DIR/.board" || e2e_fail "NO_BOARD.APP is not as the form says"

listing=$("$QMANSWERS" --answers "$ANSWERS" --kit "$KIT" list) || e2e_fail "qmanswers list: $listing"
grep -q "NO_MEMB.APP *complete" <<<"$listing" || e2e_fail "qmanswers did not list the member's file as complete: $listing"
grep -q "NO_BOARD.APP *complete" <<<"$listing" || e2e_fail "qmanswers did not list the board's file as complete: $listing"
# A form named by its tag (after the kit's prefix) or by its file's name.
for form in MEMB NO_MEMB.APP; do
  listing=$("$QMANSWERS" --answers "$ANSWERS" --kit "$KIT" list --form "$form") ||
    e2e_fail "qmanswers list --form $form: $listing"
  grep -q "NO_MEMB.APP *complete" <<<"$listing" && ! grep -q "NO_BOARD" <<<"$listing" ||
    e2e_fail "qmanswers list --form $form: $listing"
done
csv=$("$QMANSWERS" --answers "$ANSWERS" --kit "$KIT" export --format csv --form BOARD) ||
  e2e_fail "qmanswers export: $csv"
grep -q "The Roost" <<<"$csv" && grep -q "555-123-4567" <<<"$csv" && ! grep -q "Hoot" <<<"$csv" ||
  e2e_fail "qmanswers export --form BOARD: $csv"

# A kit that will not run: the door ends before the caller sees anything.
mkdir -p "$E2E_DIR/broken" && cp "$KIT"/* "$E2E_DIR/broken/" && rm "$E2E_DIR/broken/FORM.ANS"
out=$("$QMDOOR" --stdio --alias X --user-number 1 --answers "$ANSWERS" --log - --kit "$E2E_DIR/broken" \
  </dev/null 2>&1)
code=$?
[ "$code" = 2 ] || e2e_fail "a broken kit: exit code $code, want 2: $out"
grep -q "kit: .*FORM.ANS' cannot be read" <<<"$out" || e2e_fail "a broken kit: $out"
# qmanswers with it says what is wrong with the kit, and no more (exit 1).
out=$("$QMANSWERS" --answers "$ANSWERS" --kit "$E2E_DIR/broken" list 2>&1)
code=$?
[ "$code" = 1 ] || e2e_fail "qmanswers with a broken kit: exit code $code, want 1: $out"
grep -q "broken/kit.toml:[0-9]*:8: error: 'FORM.ANS' cannot be read" <<<"$out" &&
  ! grep -q "usage:" <<<"$out" || e2e_fail "qmanswers with a broken kit said: $out"
e2e_pass
