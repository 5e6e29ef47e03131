# Shared helpers for the door's end-to-end tests: a stand-in BBS that starts
# qmdoor on loopback telnet connections, and scripted callers.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

door_init() {
  e2e_init "$@"
  BBS_PID=
  trap door_cleanup EXIT
  QMDOOR="$(dirname "$QMAPP")/qmdoor"
  HARNESS="$(dirname "$QMAPP")/qm_door_harness"
  [ -x "$QMDOOR" ] || e2e_fail "no qmdoor beside qmapp"
  [ -x "$HARNESS" ] || e2e_fail "no qm_door_harness beside qmapp"
  ANSWERS="$E2E_DIR/answers"
  BODY="$SRC_DIR/tests/fixtures/answer_files/qm_dist_body.app"
}

# The BBS and its doors go with the test, however it ends.
door_cleanup() {
  if [ -n "$BBS_PID" ] && kill -0 "$BBS_PID" 2>/dev/null; then
    pkill -HUP -P "$BBS_PID" 2>/dev/null
    kill "$BBS_PID" 2>/dev/null
  fi
  e2e_cleanup
}

# The distribution-site form from the menu, answered as the golden file
# expects, then Esc from the menu. The harness's caller types once the door has
# drawn something: keys before the first screen are dropped.
DIST_KEYS='\rJohn Smith\rZephyr\rSpringfield\r5551234567\r5557654321\rThe Night Gallery\r5552223333\r12/345\rYes\rYes\rYes\r'

# door_bbs_start CALLERS [ALIASES_FILE] -- DOOR OPTIONS...: the BBS in the
# background; its port in $PORT, its log in $E2E_DIR/bbs.out.
door_bbs_start() {
  local callers=$1 aliases=$2
  shift 2
  [ "${1:-}" = "--" ] && shift
  local extra=(${DOOR_BBS_OPTIONS:-})
  [ -n "$aliases" ] && extra+=(--aliases "$aliases")
  rm -rf "$E2E_DIR/bbs.out" "$E2E_DIR"/node*
  "$HARNESS" bbs --door "$QMDOOR" --work "$E2E_DIR" --callers "$callers" "${extra[@]}" \
    -- --answers "$ANSWERS" "$@" >"$E2E_DIR/bbs.out" 2>"$E2E_DIR/bbs.err" &
  BBS_PID=$!
  e2e_wait_until '[ -s "$E2E_DIR/bbs.out" ]' 5 || e2e_fail "the BBS did not start"
  PORT=$(head -1 "$E2E_DIR/bbs.out")
}

# Waits (at most SECONDS) until the BBS has seen every door end.
door_bbs_wait() {
  local limit=$((${1:-30} * 50)) n=0
  while kill -0 "$BBS_PID" 2>/dev/null; do
    ((n++ >= limit)) && e2e_fail "the doors did not all end: $(cat "$E2E_DIR/bbs.out")"
    sleep 0.02
  done
}

# The exit code the BBS saw for node N.
door_exit_of() { sed -n "s/^node $1 exit //p" "$E2E_DIR/bbs.out"; }

# A complete distribution-site answer file: 37 CR LF lines ending in the golden body.
door_check_dist() {
  local file=$1
  [ -f "$file" ] || e2e_fail "no answer file $file"
  local lines
  lines=$(grep -c $'\r$' "$file")
  [ "$lines" = 37 ] || e2e_fail "$file has $lines lines, expected 37"
  tail -c "$(stat -c%s "$BODY")" "$file" | cmp -s - "$BODY" || e2e_fail "$file differs from the golden answers"
}
