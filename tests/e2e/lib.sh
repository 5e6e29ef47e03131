# Shared helpers for end-to-end tests of the real qmapp binary in tmux.
#
# A test script gets the qmapp path and the source dir as $1 and $2:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"
#   e2e_start /N                       # qmapp /N in a detached 80x26 pane
#   e2e_wait_for "Invalid Parameter"   # waits on the screen, 10 s by default
#   e2e_keys Down Enter                # tmux key names (Up, Escape, F8, C-c ...)
#   e2e_type "hello"                   # literal text, UTF-8
#   e2e_expect_exit 0                  # waits for the exit and checks the code
#   e2e_check_sane                     # cursor visible, echo on, default colours
#   e2e_pass
#
# Every test gets its own tmux server and its own scratch directory ($E2E_DIR),
# which is the program's current directory (answer files land there).
# Settings read by e2e_start: E2E_COLS, E2E_ROWS (80x26), the array E2E_ENV
# of extra NAME=VALUE pairs for the program's environment, and E2E_STDOUT, a
# file to send the program's standard output to, and the array E2E_WRAP, a
# command put in front of the program (such as prlimit --fsize=1024).
# shellcheck shell=bash

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/skip_lib.sh"

e2e_init() {
  QMAPP=$(realpath "$1")
  SRC_DIR=$(realpath "$2")
  E2E_NAME=$(basename "${0%.sh}")
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qm-e2e.XXXXXX")
  E2E_SOCKET="qm-e2e-$$-$RANDOM"
  E2E_SESSION=qm
  E2E_COLS=${E2E_COLS:-80}
  E2E_ROWS=${E2E_ROWS:-26}
  if ! declare -p E2E_ENV >/dev/null 2>&1; then E2E_ENV=(); fi
  if ! declare -p E2E_WRAP >/dev/null 2>&1; then E2E_WRAP=(); fi
  e2e_need tmux
  trap e2e_cleanup EXIT
}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1
  rm -rf "$E2E_DIR"
}

# Starts qmapp with the given arguments, ending any earlier run. When it ends,
# the pane records its exit code and the tty settings, prints a marker and
# stays open, so the final screen and the terminal state can be inspected.
e2e_start() {
  local runner="$E2E_DIR/.run.sh" a
  e2e_tmux kill-session -t "$E2E_SESSION" >/dev/null 2>&1
  rm -f "$E2E_DIR/.exit_code" "$E2E_DIR/.stty_after" "$E2E_DIR/.stty_g_before" "$E2E_DIR/.stty_g_after"
  {
    echo 'cd "$1"; shift'
    echo 'stty -g > .stty_g_before 2>&1'
    printf 'env COLORTERM=truecolor'
    for a in "${E2E_ENV[@]}"; do printf ' %q' "$a"; done
    for a in "${E2E_WRAP[@]}"; do printf ' %q' "$a"; done
    printf ' %q "$@"' "$QMAPP"
    if [ -n "${E2E_STDOUT:-}" ]; then printf ' >%q' "$E2E_STDOUT"; fi
    printf '\n'
    echo 'code=$?'
    echo 'stty -g > .stty_g_after 2>&1'
    echo 'stty -a > .stty_after 2>&1'
    echo 'echo "$code" > .exit_code'
    echo 'printf QM-E2E-DONE'
    echo 'exec sleep 100000'
  } >"$runner"
  e2e_tmux new-session -d -s "$E2E_SESSION" -x "$E2E_COLS" -y "$E2E_ROWS" \
    bash "$runner" "$E2E_DIR" "$@" || e2e_fail "could not start tmux"
}

e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l -- "$1"; }
# Raw bytes, given as hex pairs: e2e_bytes 1b 5b 41
e2e_bytes() { e2e_tmux send-keys -t "$E2E_SESSION" -H "$@"; }

# The screen as plain text, or with colours and attributes as escape sequences.
e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }
e2e_screen_colors() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION"; }
# Row N (1-based) of the plain screen.
e2e_row() { e2e_screen | sed -n "${1}p"; }
e2e_format() { e2e_tmux display-message -p -t "$E2E_SESSION" "$1"; }

e2e_resize() {
  e2e_tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2" || e2e_fail "resize failed"
}

e2e_fail() {
  echo "FAIL [$E2E_NAME]: $*" >&2
  if e2e_tmux has-session -t "$E2E_SESSION" 2>/dev/null; then
    echo "---- screen ----" >&2
    e2e_screen >&2
    echo "----------------" >&2
  fi
  exit 1
}

e2e_pass() { echo "PASS [$E2E_NAME]"; exit 0; }

# Polls until COMMAND (run with eval) succeeds, every 20 ms, for at most
# TIMEOUT seconds (default 10).
e2e_wait_until() {
  local cond=$1 timeout=${2:-10} waited=0
  local limit=$((timeout * 50))
  until eval "$cond"; do
    ((waited++ >= limit)) && return 1
    sleep 0.02
  done
  return 0
}

# Waits until the plain screen contains TEXT (a fixed string).
# (The text goes through a local: inside e2e_wait_until, $1 is the condition.)
e2e_wait_for() {
  local e2e_text=$1
  e2e_wait_until 'e2e_screen | grep -qF -- "$e2e_text"' "${2:-10}" ||
    e2e_fail "timed out waiting for \"$1\" on the screen"
}

# Waits until the plain screen no longer contains TEXT.
e2e_wait_gone() {
  local e2e_text=$1
  e2e_wait_until '! e2e_screen | grep -qF -- "$e2e_text"' "${2:-10}" ||
    e2e_fail "timed out waiting for \"$1\" to leave the screen"
}

# Waits for the program to end and prints its exit code.
e2e_wait_exit() {
  e2e_wait_until '[ -s "$E2E_DIR/.exit_code" ]' "${1:-10}" ||
    e2e_fail "program did not exit"
  e2e_wait_until 'e2e_screen | grep -qF QM-E2E-DONE' 5 || e2e_fail "no marker after exit"
  cat "$E2E_DIR/.exit_code"
}

e2e_expect_exit() {
  local code
  code=$(e2e_wait_exit "${2:-10}") || exit 1
  [ "$code" = "$1" ] || e2e_fail "exit code $code, expected $1"
}

# From here on runs a copy of qmapp with no module beside it or in a tree
# around it (the build keeps the repository's module beside ./build/qmapp),
# so that a directory without QM_MUSIC.DAT gets the program's "not found".
e2e_binary_alone() {
  [ "$QMAPP" = "$E2E_DIR/.alone/qmapp" ] && return
  mkdir -p "$E2E_DIR/.alone" && cp "$QMAPP" "$E2E_DIR/.alone/qmapp" ||
    e2e_fail "could not copy $QMAPP"
  QMAPP="$E2E_DIR/.alone/qmapp"
}

# The running program's process id (the runner's only child while it runs).
e2e_pid() { pgrep -n -P "$(e2e_format '#{pane_pid}')"; }

# After the program ended: the terminal is usable again. Cursor visible, no
# alternate screen, echo and canonical input on, and text printed afterwards
# in the default colours on the line below the program's last screen.
e2e_check_sane() {
  [ "$(e2e_format '#{cursor_flag}')" = 1 ] || e2e_fail "cursor left hidden"
  [ "$(e2e_format '#{alternate_on}')" = 0 ] || e2e_fail "alternate screen left on"
  local stty
  stty=$(cat "$E2E_DIR/.stty_after")
  for flag in echo icanon isig icrnl opost; do
    grep -qE "(^| )$flag( |$)" <<<"$stty" || e2e_fail "tty flag $flag not restored: $stty"
  done
  local marker
  marker=$(e2e_screen_colors | grep -F QM-E2E-DONE)
  # Keys that reach the tty after the program ended are echoed around the
  # marker by the tty itself (a key storm can outrun the exit: it sets
  # E2E_KEYS_AFTER_EXIT); then only the colours on the marker's row are the
  # program's doing, not the text.
  if [ -n "${E2E_KEYS_AFTER_EXIT:-}" ]; then
    marker="$(grep -oE $'\e\\[[0-9;]*m' <<<"${marker%%QM-E2E-DONE*}" | tr -d '\n')QM-E2E-DONE"
  fi
  # capture-pane may spell out "default" (0, 39, 49); anything else is a colour left on.
  local attrs
  attrs=$(sed -E 's/\x1b\[(0|39|49)?(;(0|39|49))*m//g' <<<"$marker")
  [ "$attrs" = "QM-E2E-DONE" ] || e2e_fail "text after exit not in default colours: $(cat -v <<<"$marker")"
  local row
  row=$(e2e_screen | grep -nF QM-E2E-DONE | cut -d: -f1)
  # (Echoed Enters scroll the marker up: its row is the tty's doing then.)
  [ "${row:-0}" -ge 26 ] || [ "$(e2e_format '#{pane_height}')" -lt 26 ] ||
    [ -n "${E2E_KEYS_AFTER_EXIT:-}" ] || e2e_fail "shell output at row $row, inside the program's screen"
}

# After the program ended: every tty setting is exactly as it was before it
# started (stty -g before and after).
e2e_check_stty_unchanged() {
  cmp -s "$E2E_DIR/.stty_g_before" "$E2E_DIR/.stty_g_after" ||
    e2e_fail "tty settings changed: $(cat "$E2E_DIR/.stty_g_before") -> $(cat "$E2E_DIR/.stty_g_after")"
}

# From the menu on its first entry: opens the distribution-site form. A
# letter typed first must arrive as typed, whatever lamp the menu's chaser
# had lit (the form starts with the keyboard's own lock state); it is erased.
e2e_open_dist_form() {
  e2e_wait_for "Distribution Site Application" "${1:-10}"
  e2e_keys Enter
  e2e_wait_for "Real Name"
  e2e_type "a"
  e2e_wait_until 'e2e_row 4 | grep -qE "Real Name +■ [aA]"' || e2e_fail "the typed letter was not echoed"
  e2e_row 4 | grep -qE "Real Name +■ a" || e2e_fail "a letter typed in the form arrived in the other case"
  e2e_keys BSpace
  e2e_wait_until '! e2e_row 4 | grep -qE "Real Name +■ [aA]"' || e2e_fail "Backspace did not step back"
}

# Types ANSWER, waits for what the field then SHOWS, ends it with Enter and
# waits for the NEXT label (none after the last question).
e2e_answer() {
  e2e_type "$1"
  e2e_wait_for "$2"
  e2e_keys Enter
  [ -z "$3" ] || e2e_wait_for "$3"
}

# In the distribution-site form just opened: types its eleven answers with
# accented names, a pound sign, a half and a character code page 437 lacks
# (the euro, which the field drops), each checked as its field shows it,
# then waits for the menu to come back. The answer file they make:
# test_dist_form.sh.
e2e_answer_dist_accented() {
  e2e_answer "José Müller" "■ José Müller" "Handle/Alias"
  e2e_answer "Zéphyr" "■ Zéphyr" "City"
  e2e_answer "Zürich€" "■ Zürich" "Voice Number"
  e2e_answer "5551234567" "■ 555-123-4567" "Data/Fax/Beep?"
  e2e_answer "5557654321" "■ 555-765-4321" "BBS Name"
  e2e_answer "The £½ Gallery" "■ The £½ Gallery" "BBS Number"
  e2e_answer "5552223333" "■ 555-222-3333" "BBS VNET@Node"
  e2e_answer "12/345" "■ 12/345" "Online Meggage"
  e2e_answer "Oui" "■ Oui" "Quillmarstone Areas on"
  e2e_answer "Yes" "[Yes/No] ■ Yes" "atleast once a week"
  e2e_answer "Yes" "Releases [Yes/No] ■ Yes" ""
  e2e_wait_for "Distribution Site Application"
}

# From the menu: opens the distribution-site form, types the answers of the
# golden file (tests/fixtures/answer_files/qm_dist_body.app), each ended with
# Enter without waiting for the field (keys typed ahead wait), and waits for
# the menu to come back.
e2e_fill_dist_form() {
  e2e_keys Enter
  e2e_wait_for "Real Name"
  local a
  for a in "John Smith" Zephyr Springfield 5551234567 5557654321 "The Night Gallery" \
    5552223333 12/345 Yes Yes Yes; do
    e2e_type "$a"
    e2e_keys Enter
  done
  e2e_wait_for "Distribution Site Application" 20
}

# From the menu: opens the distribution-site form, types two whole answers
# and half of the third (the city, "55", never ended).
e2e_half_fill_dist_form() {
  e2e_wait_for "Distribution Site Application"
  e2e_keys Enter
  e2e_wait_for "Real Name"
  e2e_type "007"
  e2e_keys Enter
  e2e_wait_for "Handle/Alias"
  e2e_type "4/4"
  e2e_keys Enter
  e2e_wait_for "City"
  e2e_type "55"
  e2e_wait_until 'e2e_row 6 | grep -qE "City +■ 55"' || e2e_fail "the city was not echoed"
}
