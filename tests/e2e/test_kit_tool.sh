#!/usr/bin/env bash
# qmkit as a group uses it: export the built-in generator, check it (it runs,
# with the five answers that wrap as warnings), break it and check again
# (exit 1, the problem at its place), check and show the example kit, and
# the usage (exit 2).
set -uo pipefail
QMAPP=$(realpath "$1")
SRC_DIR=$(realpath "$2")
QMKIT="$(dirname "$QMAPP")/qmkit"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-kit.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_kit_tool]: $*" >&2
  exit 1
}

"$QMKIT" export "$WORK/k" >/dev/null || fail "export: exit code $?"
out=$("$QMKIT" check "$WORK/k") || fail "check of the export: exit code $?: $out"
grep -q "the kit will run (5 warnings)" <<<"$out" || fail "check of the export said: $out"
"$QMKIT" export "$WORK/k" 2>/dev/null
[ $? = 1 ] || fail "an export over a kit was not refused"

rm "$WORK/k/form_screen.art"
line=$(grep -n '^form = ' "$WORK/k/kit.toml" | cut -d: -f1)
out=$("$QMKIT" check "$WORK/k")
[ $? = 1 ] || fail "check of a kit without its form picture: not exit code 1"
grep -q "^$WORK/k/kit.toml:$line:8: error: 'form_screen.art' cannot be read" <<<"$out" ||
  fail "check did not name the missing picture at its place: $out"

out=$("$QMKIT" check "$SRC_DIR/kits/night-owls") || fail "the example kit: $out"
grep -q "the kit will run (0 warnings)" <<<"$out" || fail "the example kit: $out"
shown=$("$QMKIT" show "$SRC_DIR/kits/night-owls") || fail "show: exit code $?"
for caption in "== title" "== menu, entry 2 chosen" "== NO_MEMB.APP: form, page 1" "== farewell"; do
  grep -qF -- "$caption" <<<"$shown" || fail "show drew no '$caption'"
done

# A broken or hostile kit is refused by qmapp at once, before it takes the
# terminal: exit code 1 and the problem, never a crash or a hang.
broken() {
  rm -rf "$WORK/b" && cp -r "$WORK/k" "$WORK/b" && "$@"
}
expect_refused() {
  local what=$1 want=$2 out code
  out=$(timeout 10 "$QMAPP" --kit "$WORK/b" 2>&1 </dev/null)
  code=$?
  [ "$code" = 1 ] || fail "qmapp --kit with $what: exit code $code, want 1: $out"
  grep -q -- "$want" <<<"$out" || fail "qmapp --kit with $what said: $out"
}
"$QMKIT" export "$WORK/k2" >/dev/null && rm -rf "$WORK/k" && mv "$WORK/k2" "$WORK/k"
broken rm "$WORK/b/kit.toml"
expect_refused "no kit.toml" "kit.toml: error: the kit's settings cannot be read"
broken sh -c "printf '[kit\\n' >'$WORK/b/kit.toml'"
expect_refused "broken TOML" "kit.toml:1:"
broken sh -c "head -c 4000 /dev/urandom >'$WORK/b/kit.toml'"
expect_refused "random bytes" "error:"
broken sh -c "rm '$WORK/b/menu_screen.art' && mkfifo '$WORK/b/menu_screen.art'"
expect_refused "a FIFO for a picture" "not a regular file"
broken sed -i 's|^title = .*|title = "../../../../etc/passwd"|' "$WORK/b/kit.toml"
expect_refused "a picture outside the kit" "not a plain name inside the kit"
broken sed -i 's|QM_DIST.APP|../../tmp/OUT.APP|' "$WORK/b/kit.toml"
expect_refused "an answer file outside the directory" "a character DOS names cannot hold"
broken sh -c "head -c 100 '$SRC_DIR/assets/title_screen.art' >'$WORK/b/title_screen.art'"
expect_refused "a cut picture" "title_screen.art"
out=$("$QMAPP" --kit 2>&1)
[ $? = 1 ] || fail "qmapp --kit without a directory: $out"

for args in "" "check" "frobnicate $WORK" "check a b"; do
  # shellcheck disable=SC2086
  "$QMKIT" $args >/dev/null 2>&1
  [ $? = 2 ] || fail "arguments '$args': not exit code 2"
done
"$QMKIT" --help | grep -q "qmkit export DIR" || fail "--help"
echo "PASS [test_kit_tool]"
