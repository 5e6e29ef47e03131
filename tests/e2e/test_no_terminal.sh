#!/usr/bin/env bash
# Where there is no terminal to draw on, the program says so in one line on
# standard error and ends with exit code 1, drawing nothing: with TERM=dumb,
# and with no controlling terminal at all.
set -uo pipefail
source "$(dirname "$0")/skip_lib.sh"
QMAPP=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-noterm.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_no_terminal]: $*" >&2
  exit 1
}

check() {
  local what=$1 code=$2
  [ "$code" = 1 ] || fail "$what: exit code $code, want 1"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$what: not one line on standard error: $(cat "$WORK/err")"
  grep -q "^qmapp: needs a terminal" "$WORK/err" || fail "$what: $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || fail "$what: something went to standard output"
}

(cd "$WORK" && TERM=dumb timeout 10 "$QMAPP" >"$WORK/out" 2>"$WORK/err" </dev/null)
check "TERM=dumb" $?
e2e_need setsid
(cd "$WORK" && setsid -w timeout 10 "$QMAPP" >"$WORK/out" 2>"$WORK/err" </dev/null)
check "no controlling terminal" $?
echo "PASS [test_no_terminal]"
