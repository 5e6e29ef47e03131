#!/usr/bin/env bash
# The sysop's side of the door: --on-answer runs the sysop's program once per
# answer file after the call (the node is free by then), qmanswers lists and
# shows what the callers left, and a hostile handle never reaches the sysop's
# screen as control bytes.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
QMANSWERS="$(dirname "$QMAPP")/qmanswers"
[ -x "$QMANSWERS" ] || e2e_fail "no qmanswers beside qmapp"

# The hook records its arguments and variables two seconds after it starts.
HOOK="$E2E_DIR/hook.sh"
cat >"$HOOK" <<'SH'
#!/bin/sh
sleep 2
n=$(ls "$RECORDS" | wc -l)
# Written aside and renamed, so the test never reads half a record.
{ printf 'argv=%s|%s\n' "$0" "$1"; env | grep '^QM_' | sort; } >"$RECORDS.part-$$"
mv "$RECORDS.part-$$" "$RECORDS/run-$n"
echo "posted $QM_ANSWER_FORM"
SH
chmod +x "$HOOK"
export RECORDS="$E2E_DIR/records"
mkdir -p "$RECORDS"

# 1. A caller completes the Dist form; the door ends before the hook runs.
door_bbs_start 1 <(echo "Zephyr") -- --output ansi --on-answer "$HOOK" -- /N
"$HARNESS" call --port "$PORT" --keys "$DIST_KEYS\\e" --out /dev/null
door_bbs_wait 30
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1)"
[ -z "$(ls "$RECORDS")" ] || e2e_fail "the node was held until the hook had run"
e2e_wait_until '[ -s "$RECORDS/run-0" ]' 15 || e2e_fail "the hook never ran"
file=$(echo "$ANSWERS"/1-Zephyr-*/QM_DIST.APP)
door_check_dist "$file"
grep -qx "argv=$HOOK|$file" "$RECORDS/run-0" || e2e_fail "hook argv: $(cat "$RECORDS/run-0")"
for v in "QM_ANSWER_FILE=$file" QM_ANSWER_FORM=QM_DIST.APP QM_ANSWER_STATUS=complete \
  QM_CALLER_HANDLE=Zephyr QM_CALLER_NUMBER=1 "QM_CALLER_DIR=$(dirname "$file")" QM_NODE=1; do
  grep -qxF "$v" "$RECORDS/run-0" || e2e_fail "hook lacks $v: $(cat "$RECORDS/run-0")"
done
e2e_wait_until 'grep -q "posted QM_DIST.APP" "$ANSWERS/on-answer.log"' 5 || e2e_fail "no log entry"
grep -q "node 1, .*QM_DIST.APP (complete): $HOOK exit 0" "$ANSWERS/on-answer.log" ||
  e2e_fail "log: $(cat "$ANSWERS/on-answer.log")"
sleep 1
[ "$(ls "$RECORDS" | wc -l)" = 1 ] || e2e_fail "the hook ran $(ls "$RECORDS" | wc -l) times"
"$QMANSWERS" --answers "$ANSWERS" list --json >"$E2E_DIR/list.json" || e2e_fail "qmanswers list failed"
[ "$(jq -r 'select(.path == "'"$file"'") | .form + " " + .status' "$E2E_DIR/list.json")" = \
  "QM_DIST.APP complete" ] || e2e_fail "list: $(cat "$E2E_DIR/list.json")"

# 2. A hostile caller hangs up in the middle of the form: the hook hears of a
# partial file, and nothing the sysop reads holds an ESC or BEL byte.
rm -f "$RECORDS"/*
printf '%s\n' $'Evil\x1b]0;owned\x07\x1b[2J $(touch pwned) "q"' >"$E2E_DIR/aliases"
door_bbs_start 1 "$E2E_DIR/aliases" -- --output ansi --on-answer "$HOOK" -- /N
"$HARNESS" call --port "$PORT" --keys '\r\x1b[31mRed\x07\rZephyr\rSpring' --hangup-after 5000 \
  --out /dev/null
door_bbs_wait 30
e2e_wait_until '[ -s "$RECORDS/run-0" ]' 15 || e2e_fail "the hook never ran after the hang-up"
grep -qx "QM_ANSWER_STATUS=partial" "$RECORDS/run-0" || e2e_fail "hang-up: $(cat -v "$RECORDS/run-0")"
[ ! -e pwned ] && [ ! -e "$E2E_DIR/pwned" ] || e2e_fail "the handle ran a command"
"$QMANSWERS" --answers "$ANSWERS" list --json >"$E2E_DIR/list.json"
[ "$(jq -r 'select(.user_number == 1 and (.handle | startswith("Evil"))) | .status' "$E2E_DIR/list.json")" = partial ] ||
  e2e_fail "the hang-up is not listed as partial: $(cat "$E2E_DIR/list.json")"
evil=$(jq -r 'select(.handle | startswith("Evil")) | .path' "$E2E_DIR/list.json")
e2e_wait_until '[ "$(grep -c "^20" "$ANSWERS/on-answer.log")" = 2 ]' 5 || e2e_fail "no second log entry"
{
  "$QMANSWERS" --answers "$ANSWERS" list
  "$QMANSWERS" --answers "$ANSWERS" list --json
  "$QMANSWERS" show "$evil"
  "$QMANSWERS" --answers "$ANSWERS" export --format csv
  "$QMANSWERS" --answers "$ANSWERS" export --format json
  cat "$ANSWERS/on-answer.log"
} >"$E2E_DIR/sysop.out" 2>&1
grep -q 'Evil\\x1b]0;owned\\x07' "$E2E_DIR/sysop.out" || e2e_fail "the handle is not shown escaped"
! grep -q $'[\x1b\x07]' "$E2E_DIR/sysop.out" || e2e_fail "a control byte reached the sysop's screen"
jq -e . <("$QMANSWERS" --answers "$ANSWERS" export --format json) >/dev/null || e2e_fail "export json is not JSON"

# 3. A hook that cannot be run is refused before the caller sees anything.
door_bbs_start 1 "" -- --output ansi --on-answer "$E2E_DIR/no-such-hook" -- /N
"$HARNESS" call --port "$PORT" --keys '\e' --out /dev/null
door_bbs_wait 10
[ "$(door_exit_of 1)" = 2 ] || e2e_fail "a missing hook: exit $(door_exit_of 1), expected 2"
grep -q "no-such-hook: no such program" "$E2E_DIR/node1/door.log" || e2e_fail "missing hook not logged"
e2e_pass
