# Helpers for the door behind a BBS that runs it in a pseudo-terminal and
# transcodes its output (tests/door/pty_bbs.cpp), with Debian's telnet client
# in tmux as the caller: the same walk through the program as in qmapp, and
# the screens of both compared row by row.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/door_lib.sh"

pty_init() {
  door_init "$@"
  e2e_need telnet
  PTY_BBS="$(dirname "$QMAPP")/qm_pty_bbs"
  [ -x "$PTY_BBS" ] || e2e_fail "no qm_pty_bbs beside qmapp"
}

# pty_bbs_start IO ENCODING [BBS OPTIONS...] -- DOOR ARGUMENTS...: the BBS in
# the background, waiting for one caller; its port in $PORT.
pty_bbs_start() {
  local io=$1 encoding=$2
  shift 2
  local bbs_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    bbs_args+=("$1")
    shift
  done
  shift
  rm -rf "$E2E_DIR/bbs.out" "$E2E_DIR/node1" "$ANSWERS"
  "$PTY_BBS" --door "$QMDOOR" --work "$E2E_DIR" --io "$io" --encoding "$encoding" "${bbs_args[@]}" \
    -- --answers "$ANSWERS" "$@" >"$E2E_DIR/bbs.out" 2>"$E2E_DIR/bbs.err" &
  BBS_PID=$!
  e2e_wait_until '[ -s "$E2E_DIR/bbs.out" ]' 5 || e2e_fail "the BBS did not start"
  PORT=$(head -1 "$E2E_DIR/bbs.out")
}

# The caller: telnet in an 80x25 pane named SESSION, which becomes $E2E_SESSION.
pty_call() {
  E2E_SESSION=$1
  e2e_tmux new-session -d -s "$1" -x 80 -y 25 "telnet 127.0.0.1 $PORT; exec sleep 100000" ||
    e2e_fail "could not start tmux"
}

# The 25 rows of the program's screen, without row SKIP when given.
pty_capture() {
  if [ "$1" -gt 0 ]; then e2e_screen | head -25 | sed "$1d"; else e2e_screen | head -25; fi
}
pty_settled() {
  PTY_CUR=$(pty_capture "$PTY_SKIP")
  [ "$PTY_CUR" = "$PTY_PREV" ] && return 0
  PTY_PREV=$PTY_CUR
  sleep 0.2
  return 1
}

# pty_rows FILE [SKIP]: the screen's rows into FILE, once two looks 200 ms
# apart agree (the menu's scrolling row 19 left out with SKIP 19).
pty_rows() {
  PTY_SKIP=${2:-0} PTY_PREV= PTY_CUR=
  e2e_wait_until pty_settled 10 || e2e_fail "the screen did not settle for $1"
  printf '%s\n' "$PTY_CUR" >"$1"
}

# The whole walk, in qmapp or through the BBS: the menu, the distribution-site
# form with every answer typed (before the last Enter), and the farewell.
# Keeps the screens as NAME.menu, NAME.form and NAME.farewell in $E2E_DIR, and
# the time the farewell first showed (ms) in $FAREWELL_AT.
pty_walk() {
  local name=$1
  e2e_wait_for "Distribution Site Application" 15
  pty_rows "$E2E_DIR/$name.menu" 19
  e2e_open_dist_form
  e2e_answer "John Smith" "■ John Smith" "Handle/Alias"
  e2e_answer "Zephyr" "■ Zephyr" "City"
  e2e_answer "Springfield" "■ Springfield" "Voice Number"
  e2e_answer "5551234567" "■ 555-123-4567" "Data/Fax/Beep?"
  e2e_answer "5557654321" "■ 555-765-4321" "BBS Name"
  e2e_answer "The Night Gallery" "■ The Night Gallery" "BBS Number"
  e2e_answer "5552223333" "■ 555-222-3333" "BBS VNET@Node"
  e2e_answer "12/345" "■ 12/345" "Online Meggage"
  e2e_answer "Yes" "■ Yes" "Quillmarstone Areas on"
  e2e_answer "Yes" "[Yes/No] ■ Yes" "atleast once a week"
  e2e_type Yes
  e2e_wait_for "Releases [Yes/No] ■ Yes"
  pty_rows "$E2E_DIR/$name.form"
  e2e_keys Enter
  e2e_wait_for "Distribution Site Application" 15
  e2e_keys Escape
  e2e_wait_for "applying." 10
  FAREWELL_AT=$(date +%s%3N)
  pty_rows "$E2E_DIR/$name.farewell"
}

# The glyphs of the control range as --safe-glyphs draws them.
pty_safe_glyphs() {
  sed -e 's/[☺☻]/O/g; s/[♥♦♣♠☼]/*/g; s/•/∙/g; s/[◘◙]/█/g; s/○/o/g; s/♂/σ/g; s/♀/+/g' \
    -e 's/[♪♫]/ƒ/g; s/[►→]/>/g; s/[◄←]/</g; s/[↕↨]/|/g; s/‼/!/g; s/¶/P/g; s/§/S/g; s/▬/▄/g' \
    -e 's/[↑▲⌂]/^/g; s/[↓▼]/v/g; s/∟/└/g; s/↔/-/g'
}

# The field's spinner turns on its own: one frame stands for all four.
pty_still_spinner() { sed -E 's/(Releases \[Yes\/No\] ■ Yes)(│|\\|─|\/)/\1│/'; }

# pty_compare NAME REFERENCE [FILTER]: each of NAME's screens against the
# reference's (put through FILTER, a command), row by row.
pty_compare() {
  local name=$1 ref=$2 filter=${3:-cat} screen
  for screen in menu form farewell; do
    $filter <"$E2E_DIR/$ref.$screen" | pty_still_spinner >"$E2E_DIR/$ref.$screen.want"
    pty_still_spinner <"$E2E_DIR/$name.$screen" >"$E2E_DIR/$name.$screen.got"
    diff "$E2E_DIR/$ref.$screen.want" "$E2E_DIR/$name.$screen.got" >"$E2E_DIR/diff" ||
      e2e_fail "$name: the $screen differs from qmapp's: $(cat "$E2E_DIR/diff")"
  done
}

# After the door: its exit code 0, the answer file byte for byte qmapp's, no
# log line on the caller's screen, and the farewell there for at least two
# seconds before the BBS drew its menu.
pty_check_end() {
  local name=$1
  e2e_wait_for "Stand-in BBS doors menu" 15
  local menu_at
  menu_at=$(date +%s%3N)
  door_bbs_wait 10
  [ "$(door_exit_of 1)" = 0 ] || e2e_fail "$name: the door ended with $(door_exit_of 1)"
  (((menu_at - FAREWELL_AT) >= 2000)) ||
    e2e_fail "$name: the farewell was on the screen for $((menu_at - FAREWELL_AT)) ms"
  cmp "$(echo "$ANSWERS"/1-*/QM_DIST.APP)" "$E2E_DIR/QM_DIST.APP" ||
    e2e_fail "$name: the answer file differs from qmapp's"
  ! grep -aq "qmdoor" "$E2E_DIR/node1/caller.out" ||
    e2e_fail "$name: a log line reached the caller: $(grep -a qmdoor "$E2E_DIR/node1/caller.out" | cat -v)"
  e2e_tmux kill-session -t "$E2E_SESSION"
}

# qmapp at the keyboard, the reference for the door's screens and answers.
pty_reference() {
  E2E_SESSION=qm
  e2e_start /N
  pty_walk qmapp
  e2e_expect_exit 0
}
