# The ways out of the program, taken on one screen after another; sourced by
# the test_exit_*.sh scripts (one per screen, so they run side by side).
#
#   exit_way SCREEN WAY   reaches SCREEN, leaves by WAY, checks what is left
#
# WAY: break (the break key, Ctrl-\), INT, TERM, HUP, or esc (the normal end
# where the screen has one). After every run: the exit code; the tty settings
# exactly as before; cursor visible, default colours, prompt below the screen;
# after the last hidden cursor a shown one, after the last palette change a
# palette reset; the process and any child of it gone; where music played,
# the output ramped down to silence (the player was stopped, not cut off); and
# where a form was being filled, every finished answer line in its file.
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXIT_OUTPUT=
EXIT_AUDIO=

# Byte offset of the last occurrence of a fixed string in a file, or -1.
last_offset() {
  local at
  at=$(grep -aobF -- "$2" "$1" 2>/dev/null | tail -1 | cut -d: -f1)
  echo "${at:--1}"
}

# The largest absolute sample value among the last BYTES bytes of 16-bit audio.
audio_tail_peak() {
  tail -c "$2" "$1" | od -An -v -td2 -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }'
}

# Starts the program for a screen with the environment it needs.
exit_start() {
  local screen=$1
  rm -f "$E2E_DIR"/*.APP "$E2E_DIR/QM_MUSIC.DAT" "$E2E_DIR/.output" "$E2E_DIR/.audio.raw"
  EXIT_OUTPUT="$E2E_DIR/.output"
  EXIT_AUDIO=
  # Odd ways ask for the terminal's own palette (OSC 4), so its reset is checked too.
  local palette=0
  case $2 in INT | HUP) palette=1 ;; esac
  E2E_ENV=("QM_PALETTE=$palette" "QM_SBCARD=none")
  case $screen in
    detection)
      E2E_ENV=("QM_PALETTE=$palette" "SDL_AUDIODRIVER=dummy")
      e2e_start
      ;;
    music_error) # a card, but no module in the directory nor installed
      E2E_ENV=("QM_PALETTE=$palette" "SDL_AUDIODRIVER=dummy")
      e2e_binary_alone
      e2e_start
      ;;
    menu) # the whole start-up, with the music playing on SDL's disk output
      cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/" || e2e_fail "no QM_MUSIC.DAT in the source tree"
      EXIT_AUDIO="$E2E_DIR/.audio.raw"
      E2E_ENV=("QM_PALETTE=$palette" "SDL_AUDIODRIVER=disk" "SDL_DISKAUDIOFILE=$EXIT_AUDIO")
      e2e_start
      ;;
    usage) e2e_start /X ;;
    storm) e2e_start /N ;;
    *) e2e_start /N ;;
  esac
  e2e_tmux pipe-pane -o -t "$E2E_SESSION" "cat >> $(printf %q "$EXIT_OUTPUT")"
}

# Brings the program to the screen; for a form, types two whole answers and
# half of a third.
exit_reach() {
  case $1 in
    detection) e2e_wait_for "Detecting Sound Card" 10 ;;
    music_error) e2e_wait_for "ERROR" 20 ;;
    title) e2e_wait_for "ink on the wire since 1994" 10 ;;
    menu) e2e_wait_for "Distribution Site Application" 30 ;;
    form)
      e2e_half_fill_dist_form
      ;;
    farewell)
      e2e_wait_for "Distribution Site Application"
      e2e_keys Escape
      e2e_wait_for "Thank you for applying." 5
      ;;
    usage) ;;
    *) e2e_fail "no such screen: $1" ;;
  esac
}

exit_take() {
  case $1 in
    break) e2e_keys 'C-\' ;;
    esc) e2e_keys Escape ;;
    INT | TERM | HUP) kill -"$1" "$2" 2>/dev/null ;;  # it may have just ended by itself
    *) e2e_fail "no such way out: $1" ;;
  esac
}

exit_check_form_file() {
  local file="$E2E_DIR/QM_DIST.APP"
  [ -f "$file" ] || e2e_fail "no QM_DIST.APP"
  local lines
  lines=$(grep -ac $'\r$' "$file")
  [ "$lines" = 23 ] || e2e_fail "QM_DIST.APP has $lines finished lines, want 23"
  local after_logo
  after_logo=$(grep -aob $'\r$' "$file" | sed -n 17p | cut -d: -f1)
  printf '\r\n\r\n \xFE\xFE Distrobution Application \xFE\xFE \r\n\r\n%s\r\n%s\r\n%s' \
    $' \xFA Real Name      \xFE  007' $' \xFA Handle/Alias   \xFE  4/4' \
    $' \xFA City           \xFE  ' >"$E2E_DIR/.want_body"
  # after_logo is the offset of the 17th line's CR; the body starts after its LF.
  tail -c +$((after_logo + 3)) "$file" >"$E2E_DIR/.got_body"
  cmp -s "$E2E_DIR/.got_body" "$E2E_DIR/.want_body" ||
    e2e_fail "QM_DIST.APP does not hold exactly the finished answers: $(od -c "$E2E_DIR/.got_body")"
}

exit_check_output() {
  local hide show
  hide=$(last_offset "$EXIT_OUTPUT" $'\e[?25l')
  show=$(last_offset "$EXIT_OUTPUT" $'\e[?25h')
  [ "$show" -gt "$hide" ] || e2e_fail "the cursor was hidden last ($hide) and never shown again ($show)"
  local set reset
  # (A palette query at the start, OSC 4 with "?", changes nothing.)
  set=$(grep -aobE $'\e\\]4;[0-9]+;[^?]' "$EXIT_OUTPUT" 2>/dev/null | tail -1 | cut -d: -f1)
  set=${set:--1}
  reset=$(last_offset "$EXIT_OUTPUT" $'\e]104')
  [ "$set" -lt 0 ] || [ "$reset" -gt "$set" ] ||
    e2e_fail "the palette was changed ($set) and not reset afterwards ($reset)"
}

exit_check_audio() {
  [ -n "$EXIT_AUDIO" ] || return 0
  local size
  size=$(stat -c %s "$EXIT_AUDIO" 2>/dev/null || echo 0)
  [ "$size" -gt 64000 ] || e2e_fail "the music did not play (audio output of $size bytes)"
  local peak
  # The last 16 ms: the ramp's buffer ends in 20 ms of silence.
  peak=$(audio_tail_peak "$EXIT_AUDIO" 1024)
  [ "$peak" -le 2 ] || e2e_fail "the music was cut off, not stopped: last samples reach $peak"
}

# exit_way SCREEN WAY [CODES]: CODES, a |-separated list, defaults to 255.
exit_way() {
  local screen=$1 way=$2 codes=${3:-255}
  exit_start "$screen" "$way"
  exit_reach "$screen"
  local pid children=
  if [ "$screen" != usage ]; then
    pid=$(e2e_pid) || e2e_fail "$screen/$way: no program process"
    children=$(pgrep -P "$pid" | tr '\n' ' ')
    exit_take "$way" "$pid"
  fi
  local code
  code=$(e2e_wait_exit 15) || exit 1
  [[ "|$codes|" == *"|$code|"* ]] || e2e_fail "$screen/$way: exit code $code, want $codes"
  e2e_check_sane
  e2e_check_stty_unchanged
  if [ -n "${pid:-}" ] && [ -e "/proc/$pid" ]; then
    e2e_fail "$screen/$way: the program's process $pid is still there"
  fi
  local c
  for c in $children; do
    [ -e "/proc/$c" ] && e2e_fail "$screen/$way: child process $c outlived the program"
  done
  e2e_tmux pipe-pane -t "$E2E_SESSION"  # stop recording before reading it
  exit_check_output
  exit_check_audio
  [ "$screen" = form ] && exit_check_form_file
  echo "$screen/$way: exit $code, terminal and files as they should be"
}

# Every way out of one screen.
exit_every_way() {
  local screen=$1 codes=${2:-255} way
  for way in break INT TERM HUP; do exit_way "$screen" "$way" "$codes"; done
}
