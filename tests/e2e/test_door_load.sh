#!/usr/bin/env bash
# Fifty callers at once on loopback telnet, one door process per node, each
# filling the distribution-site form: every caller's answer file is complete
# and correct, in its own directory.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
N=50
for i in $(seq 1 $N); do printf 'Caller %02d\n' "$i"; done >"$E2E_DIR/aliases"
door_bbs_start $N "$E2E_DIR/aliases" -- --output ansi --idle 60 -- /N
pids=()
for i in $(seq 1 $N); do
  "$HARNESS" call --port "$PORT" --keys "$DIST_KEYS\\e" --out "$E2E_DIR/caller$i.out" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || e2e_fail "a caller failed"; done
door_bbs_wait 60
[ "$(grep -c ' exit 0$' "$E2E_DIR/bbs.out")" = $N ] || e2e_fail "not every door ended with 0: $(cat "$E2E_DIR/bbs.out")"
dirs=$(find "$ANSWERS" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$dirs" = $N ] || e2e_fail "$dirs caller directories, expected $N"
for i in $(seq 1 $N); do
  d=$(printf '%s/%d-Caller_%02d-' "$ANSWERS" "$i" "$i")
  files=("$d"*/QM_DIST.APP)
  [ ${#files[@]} = 1 ] || e2e_fail "caller $i: ${#files[@]} answer files"
  door_check_dist "${files[0]}"
done
first=$(find "$ANSWERS" -name QM_DIST.APP | head -1)
for f in $(find "$ANSWERS" -name QM_DIST.APP); do cmp -s "$f" "$first" || e2e_fail "$f differs"; done
[ -z "$(find "$ANSWERS" -name '*.tmp')" ] || e2e_fail "temporary files left behind"
e2e_pass
