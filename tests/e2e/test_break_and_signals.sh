#!/usr/bin/env bash
# Every way out but the farewell: SIGTERM, SIGINT and SIGHUP and the break
# key Ctrl-\ take the break path (exit code 255); a fatal signal kills the
# program, but the terminal is restored first. Each leaves a sane terminal
# with the program's last screen still on it.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

run_to_menu() {
  e2e_start /N
  e2e_wait_for "Distribution Site Application"
}

for sig in TERM INT HUP; do
  run_to_menu
  kill -"$sig" "$(e2e_pid)" || e2e_fail "no program to signal"
  e2e_expect_exit 255
  e2e_screen | grep -qF "Distribution Site Application" || e2e_fail "SIG$sig: the last screen is gone"
  e2e_check_sane
  echo "SIG$sig: 255, terminal sane"
done

run_to_menu
e2e_keys 'C-\'
e2e_expect_exit 255
e2e_check_sane
echo "Ctrl-\\: 255, terminal sane"

run_to_menu
kill -SEGV "$(e2e_pid)"
e2e_expect_exit 139
e2e_check_sane
echo "SIGSEGV: 139, terminal sane"
e2e_pass
