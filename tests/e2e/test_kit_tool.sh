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

for args in "" "check" "frobnicate $WORK" "check a b"; do
  # shellcheck disable=SC2086
  "$QMKIT" $args >/dev/null 2>&1
  [ $? = 2 ] || fail "arguments '$args': not exit code 2"
done
"$QMKIT" --help | grep -q "qmkit export DIR" || fail "--help"
echo "PASS [test_kit_tool]"
