#!/usr/bin/env bash
# The manual pages: each one lint-clean for mandoc (its style notes too) and
# for man's own warnings, and holding exactly the options (and commands) its
# program lists (qmdoor, qmanswers and qmkit with --help, qmapp on its usage
# screen), neither with one the other lacks.
# test_man_pages.sh QMAPP SOURCE_DIR BUILD_DIR
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
BUILD=$(realpath "$3")
e2e_need mandoc man col
if [ ! -f "$BUILD/man/qmapp.1" ]; then
  e2e_need scdoc  # the pages are built with it
  e2e_fail "the pages were not built, though scdoc is installed (configure the build again)"
fi

# page_entries PAGE SECTION REGEX: what the entries of a section of the
# rendered page name at their head.
page_entries() {
  MANWIDTH=80 man -l "$1" 2>/dev/null | col -b |
    awk -v want="$2" '/^[A-Z]/ { inside = ($0 == want) } inside && /^       [-\/a-z]/' |
    grep -oE "$3" | tr -d ' ,[' | sort -u
}
page_options() { page_entries "$1" OPTIONS "$2"; }
# The options a help text names.
help_options() { grep -oE "$1" | tr -d ' ,[' | sort -u; }

# compare NAME WHAT LISTED PAGED: the help's and the page's lists, one a line.
compare() {
  local name=$1 what=$2 listed=$3 paged=$4
  [ -n "$listed" ] || e2e_fail "$name: no $what in its help"
  local missing extra
  missing=$(comm -23 <(echo "$listed") <(echo "$paged"))
  extra=$(comm -13 <(echo "$listed") <(echo "$paged"))
  [ -z "$missing" ] || e2e_fail "$name(1) lacks $what its help lists: $(echo $missing)"
  [ -z "$extra" ] || e2e_fail "$name(1) has $what its help does not list: $(echo $extra)"
  echo "$name: $what $(echo $listed) in both"
}

for page in "$BUILD"/man/{qmapp,qmdoor,qmanswers,qmkit}.1; do
  mandoc -Tlint "$page" || e2e_fail "mandoc -Tlint (down to its style notes): $(basename "$page")"
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || e2e_fail "man --warnings on $(basename "$page"): $warnings"
done

DASHED='(^|[ ,[])--?[a-z][a-z0-9-]*'
COMMAND='^ {7}[a-z]+'
for tool in qmdoor qmanswers qmkit; do
  help=$("$BUILD/$tool" --help) || e2e_fail "$tool --help: exit code $?"
  compare $tool options "$(help_options "$DASHED" <<<"$help")" "$(page_options "$BUILD/man/$tool.1" "$DASHED")"
  # The commands: qmanswers lists each at the head of a line, qmkit after its name.
  case $tool in
    qmanswers) commands=$(grep -oE '^  [a-z]+' <<<"$help" | sort -u | tr -d ' ') ;;
    qmkit) commands=$(grep -oE 'qmkit [a-z]+ ' <<<"$help" | awk '{ print $2 }' | sort -u) ;;
    *) continue ;;
  esac
  compare $tool commands "$commands" "$(page_entries "$BUILD/man/$tool.1" COMMANDS "$COMMAND")"
done

SWITCH='/[A-Z]\>'
e2e_start /X
e2e_expect_exit 5
compare qmapp switches "$(e2e_screen | grep -F ' · ' | help_options "$SWITCH")" \
  "$(page_options "$BUILD/man/qmapp.1" "$SWITCH")"
e2e_pass
