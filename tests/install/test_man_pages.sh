#!/usr/bin/env bash
# The manual pages: each one lint-clean for mandoc and for man's own
# warnings, and holding exactly the options its program lists (qmdoor and
# qmanswers with --help, qmapp on its usage screen), neither with one the
# other lacks.
# test_man_pages.sh QMAPP SOURCE_DIR BUILD_DIR
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
BUILD=$(realpath "$3")
for tool in mandoc man col; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -f "$BUILD/man/qmapp.1" ] || { echo "SKIP: the pages were not built (no scdoc)"; exit 77; }

# The options a rendered page's OPTIONS section names at the head of an entry.
page_options() {
  MANWIDTH=80 man -l "$1" 2>/dev/null | col -b |
    awk '/^[A-Z]/ { in_options = ($0 == "OPTIONS") } in_options && /^       [-\/]/' |
    grep -oE "$2" | tr -d ' ,[' | sort -u
}
# The options a help text names.
help_options() { grep -oE "$1" | tr -d ' ,[' | sort -u; }

compare() {
  local name=$1 listed=$2 paged=$3
  [ -n "$listed" ] || e2e_fail "$name: no options in its help"
  local missing extra
  missing=$(comm -23 <(echo "$listed") <(echo "$paged"))
  extra=$(comm -13 <(echo "$listed") <(echo "$paged"))
  [ -z "$missing" ] || e2e_fail "$name(1) lacks what its help lists: $(echo $missing)"
  [ -z "$extra" ] || e2e_fail "$name(1) has options its help does not list: $(echo $extra)"
  echo "$name: $(echo $listed) in both"
}

for page in "$BUILD"/man/{qmapp,qmdoor,qmanswers}.1; do
  mandoc -Tlint -Wwarning "$page" || e2e_fail "mandoc -Tlint: $(basename "$page")"
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || e2e_fail "man --warnings on $(basename "$page"): $warnings"
done

DASHED='(^|[ ,[])--?[a-z][a-z0-9-]*'
for tool in qmdoor qmanswers; do
  help=$("$BUILD/$tool" --help) || e2e_fail "$tool --help: exit code $?"
  compare $tool "$(help_options "$DASHED" <<<"$help")" "$(page_options "$BUILD/man/$tool.1" "$DASHED")"
done

SWITCH='/[A-Z]\>'
e2e_start /X
e2e_expect_exit 5
compare qmapp "$(e2e_screen | grep -F ' · ' | help_options "$SWITCH")" \
  "$(page_options "$BUILD/man/qmapp.1" "$SWITCH")"
e2e_pass
