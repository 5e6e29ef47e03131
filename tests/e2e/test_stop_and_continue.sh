#!/usr/bin/env bash
# Stop and continue from outside. SIGCONT makes the program take the terminal
# again and redraw all of it (whatever was written over it meanwhile). A
# SIGTSTP hands the terminal back while stopped; here no job-control shell is
# there to continue the program, so the kernel does not stop it at all, and
# the program must take the terminal straight back and go on.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start /N
e2e_wait_for "Distribution Site Application"
# The menu's fade-in repaints every cell; once the lamps chase it is over.
e2e_wait_until 'e2e_row 26 | grep -qF "●"' 10 || e2e_fail "the lamp chaser never started"
pid=$(e2e_pid)

e2e_tmux send-keys -t "$E2E_SESSION" -R  # wipe the pane, as another program would
e2e_wait_gone "Distribution Site Application" 5
kill -CONT "$pid"
e2e_wait_for "Distribution Site Application"
e2e_wait_for "F7 F8 F9 lock keys"

kill -TSTP "$pid"
e2e_wait_until '[ "$(e2e_format "#{cursor_flag}")" = 0 ]' 5 || e2e_fail "cursor left visible"
e2e_keys Escape  # still in raw mode: a lone Esc, not a line
e2e_expect_exit 0 15
e2e_check_sane
e2e_pass
