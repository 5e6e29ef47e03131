#!/usr/bin/env bash
# A finished answer file is on the disk before it can be read under its name,
# as its system calls (traced with strace) show. qmapp, which writes its file
# in place, syncs the directory once the file is made and the file's bytes
# after its last write, before it closes it. The door syncs its temporary
# file's bytes before it gives the file its name, the caller's directory
# right after, and the parent of every directory it makes; a file a killed
# door left behind is synced before the next door names it.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
e2e_need strace
TRACED=(-e trace=mkdir,openat,write,fsync,fdatasync,close,rename,renameat,renameat2,linkat)

# syncs_of TRACE NAME: what the trace shows of the file NAME, on one line:
# "named" once it has its name, "bytes-synced" when the bytes of the file
# that got it were synced after their last write (before it was renamed to
# it, or, for a file made under its name, before it was closed),
# "dir-synced" when the directory that holds the name was synced after it
# got it, and "made-unsynced DIR" for a directory made in DIR that was not
# synced.
syncs_of() {
  awk -v name="$2" '
    function arg(s, n,   parts) {
      split(s, parts, /[(,)]/); gsub(/^ +| +$/, "", parts[n + 1]); return parts[n + 1]
    }
    function result(s) { sub(/.*= /, "", s); sub(/ .*/, "", s); return s }
    function unquote(s) { gsub(/^ *"|"$/, "", s); return s }
    function parent(p) {
      sub(/\/+$/, "", p); if (p !~ /\//) return "."; sub(/\/[^\/]*$/, "/", p); return p
    }
    /^openat\(/ && result($0) >= 0 {
      path = unquote(arg($0, 2)); fd = result($0)
      if (/O_DIRECTORY/) { dir_path[fd] = path; next }
      fd_path[fd] = path; synced[path] = 0
      # Made under its name (qmapp): named as it is made, in the current directory.
      if (path == name) { print "named"; awaiting_dir = 1; name_dirfd = arg($0, 1) }
      next
    }
    /^write\(/ { fd = arg($0, 1); if (fd in fd_path) synced[fd_path[fd]] = 0; next }
    /^f(data)?sync\(/ {
      fd = arg($0, 1)
      if (fd in fd_path) synced[fd_path[fd]] = 1
      if (fd in dir_path) {
        synced_dirs[dir_path[fd]] = 1
        if (awaiting_dir && (fd == name_dirfd || name_dirfd == "AT_FDCWD" && dir_path[fd] == ".")) {
          print "dir-synced"; awaiting_dir = 0
        }
      }
      next
    }
    /^close\(/ {
      fd = arg($0, 1)
      if (fd_path[fd] == name && synced[name]) print "bytes-synced"
      delete fd_path[fd]; delete dir_path[fd]
      next
    }
    /^(renameat2?|linkat)\(/ && unquote(arg($0, 4)) == name && result($0) == 0 {
      if (synced[unquote(arg($0, 2))]) print "bytes-synced"
      print "named"; awaiting_dir = 1; name_dirfd = arg($0, 3)
      next
    }
    /^mkdir\(/ && result($0) == 0 { made[parent(unquote(arg($0, 1)))] = 1 }
    END { for (p in made) if (!(p in synced_dirs)) print "made-unsynced " p }
  ' "$1" | sort -u | tr '\n' ' '
}

# expect_syncs TRACE NAME WHO
expect_syncs() {
  local got
  got=$(syncs_of "$1" "$2")
  [ "$got" = "bytes-synced dir-synced named " ] ||
    e2e_fail "$3's $2: $got (wanted: bytes-synced dir-synced named)"
}

# qmapp: the Dist form, typed in the terminal.
E2E_WRAP=(strace -qq -o "$E2E_DIR/qmapp.trace" "${TRACED[@]}")
e2e_start /N
e2e_wait_for "Distribution Site Application" 20
e2e_fill_dist_form
e2e_keys Escape
e2e_expect_exit 0
[ -s "$E2E_DIR/QM_DIST.APP" ] || e2e_fail "qmapp left no QM_DIST.APP"
expect_syncs "$E2E_DIR/qmapp.trace" QM_DIST.APP qmapp

# The door: a caller fills the same form over the stand-in BBS, into an
# answer directory the door makes.
PLAIN_QMDOOR=$QMDOOR
TRACED_QMDOOR="$E2E_DIR/traced-qmdoor"
printf '#!/bin/sh\nexec strace -qq -o %q %s %q "$@"\n' "$E2E_DIR/door.trace" "${TRACED[*]}" \
  "$PLAIN_QMDOOR" >"$TRACED_QMDOOR"
chmod +x "$TRACED_QMDOOR"
QMDOOR=$TRACED_QMDOOR
door_bbs_start 1 "" -- -- /N
"$HARNESS" call --port "$PORT" --keys "$DIST_KEYS\\e" --out /dev/null
door_bbs_wait 30
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1): $(cat "$E2E_DIR/bbs.err")"
door_check_dist "$(find "$ANSWERS" -name QM_DIST.APP)"
expect_syncs "$E2E_DIR/door.trace" QM_DIST.APP "the door"

# A door killed mid-form (SIGKILL) never synced its file: the caller's next
# door syncs it before it gives it its name, and the directory after.
QMDOOR=$PLAIN_QMDOOR
door_bbs_start 1 "" -- -- /N
"$HARNESS" call --port "$PORT" --keys '\rJohn Smith\rZephyr\r{20000}' --out /dev/null &
caller=$!
e2e_wait_until '[ -n "$(find "$ANSWERS" -name "QM_DIST.APP.*.tmp" -size +0)" ]' 15 ||
  e2e_fail "the door made no temporary file"
pkill -KILL -P "$BBS_PID" -x qmdoor || e2e_fail "no door to kill"
door_bbs_wait 10
kill "$caller" 2>/dev/null
wait "$caller" 2>/dev/null
QMDOOR=$TRACED_QMDOOR
door_bbs_start 1 "" -- -- /N
"$HARNESS" call --port "$PORT" --keys '\e' --out /dev/null
door_bbs_wait 30
[ -n "$(find "$ANSWERS" -name QM_DIST-2.APP)" ] ||
  e2e_fail "the killed door's file got no name: $(ls -R "$ANSWERS")"
expect_syncs "$E2E_DIR/door.trace" QM_DIST-2.APP "the door after a killed one"
e2e_pass
