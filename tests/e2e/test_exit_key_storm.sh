#!/usr/bin/env bash
# Seeded random bytes typed into the real program in bursts: escape sequences
# cut anywhere, UTF-8 halves, control bytes, the break key. Whatever they do
# (a form, the farewell, a break), the program ends with one of its own exit
# codes, or with 255 on the SIGTERM that follows, and leaves the terminal as
# it found it.
source "$(dirname "$0")/exit_matrix.sh"
e2e_init "$@"
# A burst may still be on its way when the program ends.
E2E_KEYS_AFTER_EXIT=1

storm() {
  local seed=$1 burst i hex
  RANDOM=$seed
  exit_start storm none
  e2e_wait_for "Distribution Site Application"
  local pid
  pid=$(e2e_pid) || e2e_fail "seed $seed: no program process"
  for ((burst = 0; burst < 40; burst++)); do
    [ -e "/proc/$pid" ] || break
    hex=()
    for ((i = 0; i < 1 + RANDOM % 24; i++)); do
      # Mostly printable text and Enter, so the forms get filled too.
      case $((RANDOM % 6)) in
        0) hex+=("$(printf %02x $((RANDOM % 256)))") ;;
        1) hex+=(0d) ;;
        2) hex+=(1b 5b "$(printf %02x $((0x40 + RANDOM % 16)))") ;;
        *) hex+=("$(printf %02x $((0x20 + RANDOM % 95)))") ;;
      esac
    done
    e2e_bytes "${hex[@]}" 2>/dev/null
    sleep 0.0$((RANDOM % 10))
  done
  kill -TERM "$pid" 2>/dev/null
  local code
  code=$(e2e_wait_exit 15) || exit 1
  [[ "$code" == 0 || "$code" == 255 ]] || e2e_fail "seed $seed: exit code $code"
  e2e_check_sane
  e2e_check_stty_unchanged
  [ ! -e "/proc/$pid" ] || e2e_fail "seed $seed: the program's process is still there"
  e2e_tmux pipe-pane -t "$E2E_SESSION"
  exit_check_output
  echo "seed $seed: exit $code, terminal as it was"
}

for seed in 1994 7 4242; do storm "$seed"; done
e2e_pass
