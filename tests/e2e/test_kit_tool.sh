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
broken sed -i 's|^title = .*|title = "/etc/passwd"|' "$WORK/b/kit.toml"
expect_refused "a picture by an absolute name" "not a plain name inside the kit"
# Links, wherever they point: at a picture's name, at the settings file, at
# a directory on the way to a picture, and back into the kit itself.
LINK="a symbolic link (a kit's files are read only as they stand in it)"
broken sh -c "rm '$WORK/b/title_screen.art' && ln -s /etc/passwd '$WORK/b/title_screen.art'"
expect_refused "a picture that is a link out" "title_screen.art' cannot be read: $LINK"
broken sh -c "mv '$WORK/b/kit.toml' '$WORK/kit.toml' && ln -s ../kit.toml '$WORK/b/kit.toml'"
expect_refused "the settings through a link" "kit.toml: error: the kit's settings cannot be read: $LINK"
broken sh -c "mkdir '$WORK/art' && mv '$WORK/b/title_screen.art' '$WORK/art/' && ln -s ../art '$WORK/b/art' &&
  sed -i 's|^title = .*|title = \"art/title_screen.art\"|' '$WORK/b/kit.toml'"
expect_refused "a directory that is a link out" "art/title_screen.art' cannot be read: $LINK"
rm -rf "$WORK/art" "$WORK/kit.toml"
broken sh -c "ln -s menu_screen.art '$WORK/b/MENU.ART' && sed -i 's|^menu = .*|menu = \"MENU.ART\"|' '$WORK/b/kit.toml'"
expect_refused "a link inside the kit" "MENU.ART' cannot be read: $LINK"
broken sed -i 's|QM_DIST.APP|../../tmp/OUT.APP|' "$WORK/b/kit.toml"
expect_refused "an answer file outside the directory" "a character DOS names cannot hold"
broken sh -c "head -c 100 '$SRC_DIR/assets/title_screen.art' >'$WORK/b/title_screen.art'"
expect_refused "a cut picture" "title_screen.art"
out=$("$QMAPP" --kit 2>&1)
[ $? = 1 ] || fail "qmapp --kit without a directory: $out"

# The example kit broken one way at a time, as a group might break it: qmkit
# check names the problem at its place (the file alone for a picture's bytes,
# which have no lines) and exits 1; qmapp --kit refuses the kit with the same
# words and exit code 1, at once. A field that runs past its row is a warning:
# the kit still runs, and check says where.
OWLS="$SRC_DIR/kits/night-owls"
owls() { rm -rf "$WORK/o" && cp -r "$OWLS" "$WORK/o"; }
edit_toml() { python3 -c "import sys; p = sys.argv[1]; s = open(p).read(); open(p, 'w').write(s.replace(sys.argv[2], sys.argv[3], 1))" "$WORK/o/kit.toml" "$@"; }
at() { echo "$WORK/o/kit.toml:$(grep -nF -- "$1" "$WORK/o/kit.toml" | head -1 | cut -d: -f1):$2"; }
saucewidth() { python3 -c "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[-32] = 132; open(sys.argv[1], 'wb').write(d)" "$WORK/o/TITLE.ANS"; }
no_field() {
  python3 - "$WORK/o/kit.toml" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
start = s.index('steps = [\n  { label = "Board name')
end = s.index("\n]\n", start) + 3
open(p, "w").write(s[:start] + 'steps = [{ label = "Board name", row = 4 }]\n' + s[end:])
PY
}
eight_types() {
  python3 - "$WORK/o/kit.toml" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
board = s[s.index('[[type]]\nmenu_title = "Board'):]
for i in range(6):
    s += "\n" + board.replace("NO_BOARD", "NO_BRD%d" % i)
open(p, "w").write(s)
PY
}
while IFS='|' read -r what setup want; do
  owls
  eval "$setup"
  want=$(eval "echo \"$want\"")
  out=$("$QMKIT" check "$WORK/o")
  code=$?
  if [[ $what == warning:* ]]; then
    [ "$code" = 0 ] || fail "check of $what: exit code $code, want 0: $out"
  else
    [ "$code" = 1 ] || fail "check of $what: exit code $code, want 1: $out"
  fi
  grep -qxF -- "$want" <<<"$out" || fail "check of $what did not say: $want
it said: $out"
  [ "$(grep -c ': error: \|: warning: ' <<<"$out")" = 1 ] || fail "check of $what said more: $out"
  [[ $what == warning:* ]] && continue
  out=$(timeout 10 "$QMAPP" --kit "$WORK/o" 2>&1 </dev/null)
  code=$?
  [ "$code" = 1 ] || fail "qmapp --kit with $what: exit code $code, want 1: $out"
  grep -qxF -- "$want" <<<"$out" || fail "qmapp --kit with $what did not say: $want
it said: $out"
done <<'TABLE'
a missing file|rm "$WORK/o/FORM.ANS"|$(at 'form = ' 8): error: 'FORM.ANS' cannot be read: No such file or directory
a picture of the wrong size|edit_toml 'menu = "MENU.ANS"' 'menu = "MENU.BIN"'; head -c 3998 /dev/zero >"$WORK/o/MENU.BIN"|$WORK/o/MENU.BIN: error: it has 3998 bytes; an 80x25 picture has 4000 (2 a cell)
a SAUCE width of 132|saucewidth|$WORK/o/TITLE.ANS: error: its SAUCE record says the picture is 132 columns wide; a picture is 80
a field that reaches row 25|edit_toml 'answer_at = 7 }' 'answer_at = 24, column = 40 }'|$(at 'answer_at = 24' 58): error: the answer can reach row 25, where the line end after it scrolls the whole screen up
warning: a field that wraps|edit_toml '{ text = 34 }' '{ text = 70 }'|$(at 'text = 70' 44): warning: the answer can run past column 80 and wrap onto row 5 (70 characters from column 31)
an answer file not 8.3|edit_toml '"NO_MEMB.APP"' '"NIGHTOWLS.APP"'|$(at NIGHTOWLS 15): error: the answer file's name 'NIGHTOWLS.APP' is not 8.3 (up to 8 characters, a dot, up to 3)
a character outside code page 437|edit_toml 'Join the Night Owls' 'Join the Night Owls ✓'|$(at '✓' 67): error: the marquee: character U+2713 is not in code page 437
a form without a field|no_field|$(at 'steps = [{ label = "Board name"' 9): error: the form has no field: nothing in it can be answered
more than seven types|eight_types|$WORK/o/kit.toml:$(grep -n '^\[\[type\]\]' "$WORK/o/kit.toml" | sed -n 8p | cut -d: -f1):1: error: the menu has 8 application types; it takes 1 to 7
TABLE

for args in "" "check" "frobnicate $WORK" "check a b"; do
  # shellcheck disable=SC2086
  "$QMKIT" $args >/dev/null 2>&1
  [ $? = 2 ] || fail "arguments '$args': not exit code 2"
done
"$QMKIT" --help | grep -q "qmkit export DIR" || fail "--help"
echo "PASS [test_kit_tool]"
