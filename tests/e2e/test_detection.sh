#!/usr/bin/env bash
# The start-up hardware report in a real terminal. With an audio output that
# opens (SDL's dummy output) the card is found at 220 on line 5; with an audio
# driver that does not exist there is no card and no music. Either way the
# program goes on to its title and menu, and Esc leaves with exit code 0.
set -uo pipefail
source "$(dirname "$0")/skip_lib.sh"
QMAPP=$(realpath "$1")
SRC_DIR=$(realpath "$2")
e2e_need tmux

# Each run gets a tmux server of its own.
SOCKET_BASE="qm-detect-$$-$RANDOM"
SOCKET=$SOCKET_BASE
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-detect.XXXXXX")
tmx() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  for s in dummy nonexistent; do tmux -L "$SOCKET_BASE-$s" kill-server >/dev/null 2>&1; done
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET_BASE"*
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  tmx capture-pane -p -t qm 2>/dev/null
  exit 1
}

# The music module is looked for in the current directory; run where the
# committed one is, when there is one.
MODULE=$(find "$SRC_DIR" -maxdepth 3 -name QM_MUSIC.DAT -not -path '*/build*' 2>/dev/null | head -1)
RUN_DIR=${MODULE:+$(dirname "$MODULE")}
RUN_DIR=${RUN_DIR:-$WORK}

screen() { tmx capture-pane -p -t qm; }
row() { screen | sed -n "${1}p"; }

# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
on_screen() { screen | grep -qF -- "$1"; }
row_has() { row "$1" | grep -qF -- "$2"; }
gone() { ! on_screen "$1" && [ -n "$(screen | tr -d ' \n')" ]; }

start() {
  rm -f "$WORK/exit_code"
  cat >"$WORK/run.sh" <<RUN
cd $(printf %q "$RUN_DIR")
env -u QM_SBCARD SDL_AUDIODRIVER=$1 $(printf %q "$QMAPP")
echo \$? > $(printf %q "$WORK/exit_code")
exec sleep 100000
RUN
  tmx kill-server >/dev/null 2>&1
  SOCKET="$SOCKET_BASE-$1"
  tmx new-session -d -s qm -x 80 -y 26 "bash $(printf %q "$WORK/run.sh")" ||
    fail "$1: tmux did not start"
}

leave_with_esc() {
  wait_for 30 gone "Initializing Music" || fail "$1: the program did not go on to the title and menu"
  sleep 0.5
  tmx send-keys -t qm Escape
  wait_for 15 test -s "$WORK/exit_code" || fail "$1: Esc did not end the program"
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "$1: exit code $(cat "$WORK/exit_code"), want 0"
}

# A card: found at 220 on line 5.
start dummy
wait_for 15 on_screen "SoundBlaster Detected" || fail "dummy audio: no card reported"
row_has 3 "Detecting Sound Card [─] .... SoundBlaster Detected" || fail "dummy audio: row 3"
wait_for 10 row_has 5 "SoundBlaster IRQ     [5         ]" || fail "dummy audio: no line 5"
row_has 4 "SoundBlaster Address [220       ]" || fail "dummy audio: no port 220"
wait_for 10 on_screen "Initializing Music ..." || fail "dummy audio: no music line"
if [ -z "$MODULE" ] && wait_for 5 on_screen "ERROR"; then
  tmx send-keys -t qm Enter  # no module to play here: the message waits for a key
fi
leave_with_esc "dummy audio"

# No card: the driver does not exist, so no audio output opens.
start nonexistent
wait_for 15 on_screen "No Sound Card Detected" || fail "no audio: no-card line missing"
row_has 3 "Detecting Sound Card [─]  No Sound Card Detected" || fail "no audio: row 3"
row_has 4 "SoundBlaster Address [Skipped...]" || fail "no audio: row 4"
row_has 5 "SoundBlaster IRQ     [Skipped...]" || fail "no audio: row 5"
wait_for 10 on_screen "Initializing Music ..." || fail "no audio: no music line"
sleep 1
on_screen "ERROR" && fail "no audio: the music was started"
leave_with_esc "no audio"

echo PASS
