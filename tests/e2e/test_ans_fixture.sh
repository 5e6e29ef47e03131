#!/usr/bin/env bash
# The .ANS fixture the kit's reader is tested with (tests/fixtures/kits/
# editor_ice.ans: a reset, an SGR at each colour change, blank runs skipped
# with cursor forward, full rows left to wrap, the bottom row reached with a
# cursor position, SUB, a SAUCE comment and record with the iCE flag) is an
# .ANS as the scene's tools read one: ansilove, a renderer of its own, draws
# it pixel for pixel as it draws editor_ice.bin, the raw cells the reader's
# test holds the .ANS to (KitAns.AnEditorsPictureShowsAsTheEditorShowsIt).
# Without iCE colours it draws them apart: the fixture's bright backgrounds
# would blink.
set -uo pipefail
SRC_DIR=$(realpath "$2")
source "$(dirname "$0")/skip_lib.sh"
e2e_need ansilove python3
FIXTURES="$SRC_DIR/tests/fixtures/kits"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-ans.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_ans_fixture]: $*" >&2
  exit 1
}

source "$(dirname "$0")/ansilove_lib.sh"

ansilove -q -i -o "$WORK/ans.png" "$FIXTURES/editor_ice.ans" || fail "ansilove could not draw the .ANS"
ansilove -q -i -c 80 -o "$WORK/bin.png" "$FIXTURES/editor_ice.bin" || fail "ansilove could not draw the .BIN"
got=$(differing_pixels "$WORK/ans.png" "$WORK/bin.png") || fail "could not read the PNG files"
[ "$got" = "640x400 640x400 0" ] || fail "the .ANS and its cells drawn apart (sizes, differing pixels): $got"
ansilove -q -o "$WORK/blink.png" "$FIXTURES/editor_ice.ans" || fail "ansilove could not draw the .ANS"
got=$(differing_pixels "$WORK/blink.png" "$WORK/bin.png")
[ "${got##* }" -gt 0 ] || fail "drawn without iCE colours the fixture looks the same: $got"
echo "PASS [test_ans_fixture]"
