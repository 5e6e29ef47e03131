#!/usr/bin/env bash
# A finished answer file is on the disk before it can be read under its name,
# as its system calls (traced with strace) show. qmapp, which writes its file
# in place, syncs the directory once the file is made and the file's bytes
# after its last write, before it closes it. The door syncs its temporary
# file's bytes before it gives the file its name, the caller's directory
# right after, and the parent of every directory it makes.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
e2e_need strace
TRACED=(-e trace=mkdir,openat,write,fsync,fdatasync,close,rename,renameat,renameat2,linkat)

# syncs_of TRACE NAME: what the trace shows of the file NAME, one word a line:
# "named" once it has its name, "bytes-synced" when its bytes were synced
# after its last write (and before it was named or closed), "dir-synced"
# when the directory that holds the name was synced after it got it, and
# "made-unsynced DIR" for a directory made whose parent was not synced.
syncs_of() {
  awk -v name="$2" '
    function arg(s, n,   parts) { split(s, parts, /[(,)]/); gsub(/^ +| +$/, "", parts[n + 1]); return parts[n + 1] }
    function result(s) { sub(/.*= /, "", s); sub(/ .*/, "", s); return s }
    function unquote(s) { gsub(/^ *"|"$/, "", s); return s }
    function parent(p) { sub(/\/+$/, "", p); if (p !~ /\//) return "."; sub(/\/[^\/]*$/, "/", p); return p }
    /^openat\(/ {
      path = unquote(arg($0, 2)); fd = result($0)
      if (/O_DIRECTORY/) { dir_path[fd] = path; next }
      if (path == name || index(path, name ".") == 1 && path ~ /\.tmp$/) { file = fd; synced = 0 }
      # Made in place (qmapp): named as it is made, in the current directory.
      if (path == name) { print "named"; awaiting_dir = 1; name_dirfd = arg($0, 1) }
      next
    }
    /^write\(/ { if (arg($0, 1) == file) synced = 0; next }
    /^f(data)?sync\(/ {
      fd = arg($0, 1)
      if (fd == file) synced = 1
      if (fd in dir_path) {
        synced_dirs[dir_path[fd]] = 1
        if (awaiting_dir && (fd == name_dirfd || name_dirfd == "AT_FDCWD" && dir_path[fd] == ".")) {
          print "dir-synced"; awaiting_dir = 0
        }
      }
      next
    }
    /^(renameat2?|linkat)\(/ && unquote(arg($0, 4)) == name && result($0) == 0 {
      if (synced) print "bytes-synced"
      print "named"; awaiting_dir = 1; name_dirfd = arg($0, 3); file = ""
      next
    }
    /^openat\(/ { next }
    /^close\(/ {
      fd = arg($0, 1)
      if (fd == file && file != "") {
        if (synced) print "bytes-synced"
        file = ""
      }
      next
    }
    /^mkdir\(/ && result($0) == 0 { made[parent(unquote(arg($0, 1)))] = 1 }
    END { for (p in made) if (!(p in synced_dirs)) print "made-unsynced " p }
  ' "$1" | sort -u
}

# qmapp: the Dist form, typed in the terminal.
E2E_WRAP=(strace -qq -o "$E2E_DIR/qmapp.trace" "${TRACED[@]}")
e2e_start /N
e2e_wait_for "Distribution Site Application" 20
e2e_fill_dist_form
e2e_keys Escape
e2e_expect_exit 0
[ -s "$E2E_DIR/QM_DIST.APP" ] || e2e_fail "qmapp left no QM_DIST.APP"
got=$(syncs_of "$E2E_DIR/qmapp.trace" QM_DIST.APP | tr '\n' ' ')
[ "$got" = "bytes-synced dir-synced named " ] ||
  e2e_fail "qmapp's QM_DIST.APP: $got (wanted: bytes-synced dir-synced named)"

# The door: a caller fills the same form over the stand-in BBS, into an
# answer directory the door makes.
cat >"$E2E_DIR/traced-qmdoor" <<EOF
#!/bin/sh
exec strace -qq -o "$E2E_DIR/door.trace" ${TRACED[*]} "$QMDOOR" "\$@"
EOF
chmod +x "$E2E_DIR/traced-qmdoor"
QMDOOR="$E2E_DIR/traced-qmdoor"
door_bbs_start 1 "" -- -- /N
"$HARNESS" call --port "$PORT" --keys "$DIST_KEYS\\e" --out /dev/null
door_bbs_wait 30
[ "$(door_exit_of 1)" = 0 ] || e2e_fail "the door ended with $(door_exit_of 1): $(cat "$E2E_DIR/bbs.err")"
door_check_dist "$(find "$ANSWERS" -name QM_DIST.APP)"
got=$(syncs_of "$E2E_DIR/door.trace" QM_DIST.APP | tr '\n' ' ')
[ "$got" = "bytes-synced dir-synced named " ] ||
  e2e_fail "the door's QM_DIST.APP: $got (wanted: bytes-synced dir-synced named)"
e2e_pass
