#!/usr/bin/env bash
# The music renderer writes a WAV file of the module, one channel alone when
# asked; a channel or a length out of range is refused with exit code 2 and
# no file, never rendered as silence.
set -uo pipefail
source "$(dirname "$0")/skip_lib.sh"
QMAPP=$(realpath "$1")
SRC_DIR=$(realpath "$2")
TOOL="$(dirname "$QMAPP")/tools/qm_render_music"
e2e_need "$TOOL"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-render.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_render_tool]: $*" >&2
  exit 1
}

"$TOOL" "$SRC_DIR/QM_MUSIC.DAT" "$WORK/ch0.wav" 1 0 || fail "channel 0: exit code $?"
[ "$(head -c 4 "$WORK/ch0.wav")" = RIFF ] || fail "channel 0: no WAV file"
for args in "1 4" "1 -1" "1 x" "0" "-2" "1 0 extra"; do
  # shellcheck disable=SC2086
  "$TOOL" "$SRC_DIR/QM_MUSIC.DAT" "$WORK/bad.wav" $args 2>/dev/null
  code=$?
  [ "$code" = 2 ] || fail "arguments '$args': exit code $code, want 2"
  [ ! -e "$WORK/bad.wav" ] || fail "arguments '$args': a file was written"
done
echo "PASS [test_render_tool]"
