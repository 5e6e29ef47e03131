#!/usr/bin/env bash
# The ways a call ends besides Esc: the caller hangs up in the middle of a
# field, the BBS sends SIGHUP, the time left runs out, the caller sits idle.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"

now_ms() { date +%s%3N; }

# Waits for node N to end, prints how long that took after START_MS.
ended_after() {
  local node=$1 start=$2
  e2e_wait_until '[ -n "$(door_exit_of '"$node"')" ]' 10 || e2e_fail "node $node did not end"
  echo $(($(now_ms) - start))
}

# 1. A hang-up after three answers and half of the fourth.
door_bbs_start 1 "" -- --output ansi -- /N
"$HARNESS" call --port "$PORT" --keys '\rJohn Smith\rZephyr\rSpringfield\r55512' \
  --hangup-after 6000 --out "$E2E_DIR/hangup.out"
took=$(ended_after 1 "$(now_ms)")
[ "$(door_exit_of 1)" = 255 ] || e2e_fail "hang-up: exit $(door_exit_of 1), expected 255"
((took < 1000)) || e2e_fail "hang-up: the door took $took ms to end"
file=$(echo "$ANSWERS"/1-*/QM_DIST.APP)
[ -f "$file" ] || e2e_fail "hang-up: the finished answers were not kept"
for a in "John Smith" "Zephyr" "Springfield"; do
  grep -q " $a"$'\r$' "$file" || e2e_fail "hang-up: no line for \"$a\""
done
! grep -q "555-12" "$file" || e2e_fail "hang-up: the unfinished answer became a line"
body_start=$(grep -b -o $'\r$' "$file" | sed -n 17p | cut -d: -f1)
tail -c +$((body_start + 3)) "$file" >"$E2E_DIR/partial"
head -c "$(stat -c%s "$E2E_DIR/partial")" "$BODY" | cmp -s - "$E2E_DIR/partial" ||
  e2e_fail "hang-up: the kept answers are not the start of the golden file"
door_bbs_wait 5
grep -q "hung up" "$E2E_DIR/node1/door.log" || e2e_fail "hang-up: not logged"

# 1b. A reset connection instead of a goodbye.
door_bbs_start 1 "" -- --output ansi -- /N
"$HARNESS" call --port "$PORT" --keys '\rJohn' --hangup-after 4000 --reset yes --out /dev/null
took=$(ended_after 1 "$(now_ms)")
[ "$(door_exit_of 1)" = 255 ] || e2e_fail "reset: exit $(door_exit_of 1), expected 255"
((took < 1000)) || e2e_fail "reset: the door took $took ms to end"
door_bbs_wait 5

# 2. SIGHUP from the BBS while the caller is in the menu.
door_bbs_start 1 "" -- --output ansi -- /N
"$HARNESS" call --port "$PORT" --keys '{500}\x20' --out "$E2E_DIR/sighup.out" &
caller=$!
e2e_wait_until '[ -s "$E2E_DIR/node1/door.log" ]' 5 || e2e_fail "SIGHUP: the door did not start"
sleep 1
door=$(pgrep -n -P "$BBS_PID")
start=$(now_ms)
kill -HUP "$door"
took=$(ended_after 1 "$start")
[ "$(door_exit_of 1)" = 255 ] || e2e_fail "SIGHUP: exit $(door_exit_of 1), expected 255"
((took < 1000)) || e2e_fail "SIGHUP: the door took $took ms to end"
wait "$caller"
door_bbs_wait 5

# 3. Out of time: the notice two seconds before, then the farewell screen.
door_bbs_start 1 "" -- --output ansi --time-left 5 --warning 2 -- /N
"$HARNESS" call --port "$PORT" --keys '{1000}\e[B{1000}\e[A{1000}\e[B{1000}\e[A' \
  --out "$E2E_DIR/time.out"
door_bbs_wait 5
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "time: exit $(door_exit_of 1), expected 0"
grep -q "this door closes in 2 seconds" "$E2E_DIR/time.out" || e2e_fail "time: no notice"
notice_at=$(grep -b -o "closes in 2 seconds" "$E2E_DIR/time.out" | head -1 | cut -d: -f1)
tail -c +"$notice_at" "$E2E_DIR/time.out" | grep -q "applying\." || e2e_fail "time: no farewell screen after the notice"
grep -q "time ran out" "$E2E_DIR/node1/door.log" || e2e_fail "time: not logged"

# 4. Idle: no key for three seconds.
door_bbs_start 1 "" -- --output ansi --idle 3 --farewell-hold 0 -- /N
start=$(now_ms)
"$HARNESS" call --port "$PORT" --keys '' --out "$E2E_DIR/idle.out"
took=$(($(now_ms) - start))
door_bbs_wait 5
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "idle: exit $(door_exit_of 1), expected 0"
((took >= 3000 && took < 5000)) || e2e_fail "idle: dropped after $took ms, expected 3 s"
grep -q "applying\." "$E2E_DIR/idle.out" || e2e_fail "idle: no farewell screen"
grep -q "idle too long" "$E2E_DIR/node1/door.log" || e2e_fail "idle: not logged"
e2e_pass
