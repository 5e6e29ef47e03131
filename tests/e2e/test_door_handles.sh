#!/usr/bin/env bash
# Callers whose handles try to reach outside the answer directory or into
# each other's: "/", "..", control bytes, 200 characters. Every caller gets
# a directory of its own right under the answer directory, with a safe name.
source "$(dirname "$0")/door_lib.sh"
door_init "$@"
long=$(printf 'x%.0s' $(seq 1 200))
printf '%s\n' "../../escaped" "a/b" "a_b" ".." "/" $'bell\x07esc\x1b[2Jdel\x7f' "$long" "${long}y" \
  >"$E2E_DIR/aliases"
N=$(wc -l <"$E2E_DIR/aliases")
# All as user 0, so that only the handles tell the callers apart.
DOOR_BBS_OPTIONS="--user-number 0" door_bbs_start "$N" "$E2E_DIR/aliases" -- --output ansi -- /N
pids=()
for i in $(seq 1 "$N"); do
  "$HARNESS" call --port "$PORT" --keys "$DIST_KEYS\\e" --out /dev/null &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
door_bbs_wait 30
[ "$(grep -c ' exit 0$' "$E2E_DIR/bbs.out")" = "$N" ] || e2e_fail "not every door ended with 0: $(cat "$E2E_DIR/bbs.out")"
mapfile -t files < <(find "$E2E_DIR" -name QM_DIST.APP)
[ "${#files[@]}" = "$N" ] || e2e_fail "${#files[@]} answer files for $N callers"
for f in "${files[@]}"; do
  dir=$(dirname "$f")
  [ "$(dirname "$dir")" = "$ANSWERS" ] || e2e_fail "$f is not in a caller directory of $ANSWERS"
  name=$(basename "$dir")
  [[ "$name" =~ ^0-[A-Za-z0-9_-]{1,40}-[0-9a-f]{16}$ ]] || e2e_fail "unsafe directory name: $(cat -v <<<"$name")"
  door_check_dist "$f"
done
[ "$(find "$ANSWERS" -mindepth 1 -maxdepth 1 -type d | wc -l)" = "$N" ] || e2e_fail "callers share a directory"
[ ! -e "$E2E_DIR/escaped" ] && [ ! -e "$(dirname "$E2E_DIR")/escaped" ] || e2e_fail "a handle escaped"
e2e_pass
