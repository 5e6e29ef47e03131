#!/usr/bin/env bash
# A BBS that hands the door the caller on standard input and output (socat
# runs it with a socket pair as stdin/stdout): the detection screen finds no
# sound card, the form is filled, the answer file is complete and correct, and
# the door ends with the caller's Esc.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
e2e_need socat
door_cmd="$QMDOOR --stdio --alias Stdio --user-number 7 --answers $ANSWERS --log -"
# A free port: socat gives up at once when the one picked is taken.
for try in 1 2 3 4 5; do
  PORT=$((20000 + RANDOM % 40000))
  socat "TCP-LISTEN:$PORT,bind=127.0.0.1" "EXEC:$door_cmd" 2>"$E2E_DIR/door.log" &
  SOCAT_PID=$!
  sleep 0.2
  kill -0 "$SOCAT_PID" 2>/dev/null && break
done
kill -0 "$SOCAT_PID" 2>/dev/null || e2e_fail "socat could not listen"
"$HARNESS" call --port "$PORT" --keys "{4500}$DIST_KEYS\\e" --out "$E2E_DIR/caller.out" || e2e_fail "the caller failed"
wait "$SOCAT_PID"
grep -q "ANSI-BBS" "$E2E_DIR/door.log" || e2e_fail "not ANSI-BBS: $(cat "$E2E_DIR/door.log")"
grep -q "exit code 0" "$E2E_DIR/door.log" || e2e_fail "the door did not end with 0: $(cat "$E2E_DIR/door.log")"
door_check_dist "$(echo "$ANSWERS"/7-Stdio-*/QM_DIST.APP)"
# (Words already blank between them are skipped with a cursor step.)
grep -aqP 'No(\x1b\[C| )Sound(\x1b\[C| )Card(\x1b\[C| )Detected' "$E2E_DIR/caller.out" || e2e_fail "the detection screen did not report no card"
# The caller saw CP437 block bytes, not UTF-8.
grep -q $'\xdb' "$E2E_DIR/caller.out" || e2e_fail "no CP437 blocks in the output"
e2e_pass
