#!/usr/bin/env bash
# The door's service as systemd would run it, without systemd: the command
# line of the shipped qmapp-door@.service (this build's qmdoor, %S a scratch
# state directory) under systemd-socket-activate --accept, which hands each
# connection over as standard input and output as Accept=yes does. Callers
# come with Debian's telnet: a form lands under the state directory, and two
# callers at once each get a directory of their own, named in the order of
# the calls. The hook a sysop sets in the settings file hears of each form
# as under a BBS. Every system call the doors and the hook made (traced with
# strace) is one the service's system-call filter lets through.
# test_door_service.sh QMAPP SOURCE_DIR BUILD_DIR
source "$2/tests/e2e/door_lib.sh"
door_init "$1" "$2"
BUILD=$(realpath "$3")
e2e_need systemd-socket-activate systemd-analyze telnet strace

STATE="$E2E_DIR/state"
ANSWERS="$STATE/qmapp/answers"
mkdir -p "$STATE/qmapp" # what StateDirectory= makes before the door starts
exec_start=$(sed -n 's/^ExecStart=//p' "$BUILD/systemd/qmapp-door@.service")
read -ra door <<<"$exec_start"
[ "$(basename "${door[0]}")" = qmdoor ] || e2e_fail "the service does not run qmdoor: $exec_start"
door[0]=$QMDOOR
door=("${door[@]//%S/$STATE}")
# The settings file the installed service reads (/etc/qmapp/qmdoor.conf),
# with a hook in it.
HOOK_LOG="$E2E_DIR/hook.log"
cat >"$E2E_DIR/hook" <<EOF
#!/bin/sh
printf '%s|%s|%s|%s\\n' "\$QM_ANSWER_STATUS" "\$QM_CALLER_HANDLE" "\$QM_CALLER_DIR" "\$1" >>'$HOOK_LOG'
EOF
chmod +x "$E2E_DIR/hook"
printf 'on_answer = "%s"\n' "$E2E_DIR/hook" >"$E2E_DIR/qmdoor.conf"
door+=(--config "$E2E_DIR/qmdoor.conf")
mkdir -p "$E2E_DIR/trace"
door=(strace -ff -qq -o "$E2E_DIR/trace/door" "${door[@]}")

# A free port: systemd-socket-activate ends at once when it cannot listen.
for _ in 1 2 3 4 5; do
  PORT=$((20000 + RANDOM % 20000))
  systemd-socket-activate -l "127.0.0.1:$PORT" --accept --inetd "${door[@]}" \
    >"$E2E_DIR/activate.log" 2>&1 &
  BBS_PID=$!
  e2e_wait_until 'grep -q "^Listening on" "$E2E_DIR/activate.log" || ! kill -0 $BBS_PID 2>/dev/null' 5
  grep -q "^Listening on" "$E2E_DIR/activate.log" && break
  wait "$BBS_PID"
done
kill -0 "$BBS_PID" 2>/dev/null || e2e_fail "could not listen: $(cat "$E2E_DIR/activate.log")"

# call NAME: Debian's telnet to the port in a pane of its own, up to the menu.
call() {
  E2E_SESSION=$1
  e2e_tmux new-session -d -s "$1" -x 80 -y 25 "telnet 127.0.0.1 $PORT; exec sleep 100000" ||
    e2e_fail "could not start tmux"
  e2e_wait_for "Distribution Site Application" 20
}
fill_dist_and_leave() {
  E2E_SESSION=$1
  e2e_fill_dist_form
  leave "$1"
}
leave() {
  E2E_SESSION=$1
  e2e_keys Escape
  e2e_wait_for "Connection closed" 15
}
calls() { find "$ANSWERS" -mindepth 1 -maxdepth 1 -type d -name 'anonymous-*' -printf '%f\n' | sort; }

call first
fill_dist_and_leave first
mapfile -t dirs < <(calls)
[ ${#dirs[@]} = 1 ] || e2e_fail "one call, ${#dirs[@]} directories: ${dirs[*]}"
door_check_dist "$ANSWERS/${dirs[0]}/QM_DIST.APP"
echo "a telnet caller's form: $ANSWERS/${dirs[0]}/QM_DIST.APP"

# Two callers at once: the second connects while the first is still in the menu.
call second
call third
fill_dist_and_leave third
leave second
mapfile -t dirs < <(calls)
[ ${#dirs[@]} = 3 ] || e2e_fail "three calls, ${#dirs[@]} directories: ${dirs[*]}"
[ -f "$ANSWERS/${dirs[0]}/QM_DIST.APP" ] && [ ! -e "$ANSWERS/${dirs[1]}/QM_DIST.APP" ] &&
  [ -f "$ANSWERS/${dirs[2]}/QM_DIST.APP" ] ||
  e2e_fail "the directories are not in the order of the calls: $(cd "$ANSWERS" && ls -R)"
door_check_dist "$ANSWERS/${dirs[2]}/QM_DIST.APP"
echo "two callers at once: ${dirs[1]} and ${dirs[2]}"

# The hook, once for each form, after its door left.
e2e_wait_until '[ "$(wc -l <"$HOOK_LOG" 2>/dev/null)" = 2 ]' 10 ||
  e2e_fail "the hook ran for two forms? $(cat "$HOOK_LOG" 2>&1)"
for d in "${dirs[0]}" "${dirs[2]}"; do
  grep -qxF "complete|anonymous|$ANSWERS/$d|$ANSWERS/$d/QM_DIST.APP" "$HOOK_LOG" ||
    e2e_fail "the hook did not hear of $d/QM_DIST.APP: $(cat "$HOOK_LOG")"
done
echo "the settings file's hook heard of both forms"

listing=$("$BUILD/qmanswers" --answers "$ANSWERS" list) || e2e_fail "qmanswers list: exit code $?"
[ "$(grep -c 'QM_DIST.APP' <<<"$listing")" = 2 ] || e2e_fail "qmanswers lists: $listing"
grep -q "complete.*anonymous" <<<"$listing" || e2e_fail "qmanswers lists: $listing"
# What SystemCallFilter= leaves: its lists, groups expanded, the ~ list taken out.
syscalls_of() {
  local name
  for name in "$@"; do
    [[ $name == @* ]] || { echo "$name"; continue; }
    systemd-analyze syscall-filter "$name" 2>/dev/null | awk 'NR > 1 && !/^ *#/ && NF { print $1 }' |
      while read -r n; do case $n in @*) syscalls_of "$n" ;; *) echo "$n" ;; esac; done
  done
}
unit="$BUILD/systemd/qmapp-door@.service"
mapfile -t allow < <(sed -n 's/^SystemCallFilter=\([^~].*\)/\1/p' "$unit")
mapfile -t deny < <(sed -n 's/^SystemCallFilter=~//p' "$unit")
[ ${#allow[@]} -gt 0 ] && [ ${#deny[@]} -gt 0 ] || e2e_fail "no SystemCallFilter= lists in the unit"
# shellcheck disable=SC2086 # each line holds several names
allowed=$(comm -23 <(syscalls_of ${allow[*]} | sort -u) <(syscalls_of ${deny[*]} | sort -u))
[ -n "$allowed" ] || e2e_fail "systemd-analyze syscall-filter lists nothing"
used=$(sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' "$E2E_DIR"/trace/door.* | sort -u)
[ -n "$used" ] || e2e_fail "strace recorded no system calls"
blocked=$(comm -23 <(echo "$used") <(echo "$allowed"))
[ -z "$blocked" ] || e2e_fail "the filter would block what the door uses: $(echo $blocked)"
echo "system calls the doors and the hook made, all let through: $(echo $used)"
e2e_pass
