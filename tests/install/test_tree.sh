#!/usr/bin/env bash
# cmake --install of this build into a staging directory (DESTDIR) with
# another prefix given at install time: every file lands below DESTDIR and
# the prefix, in its GNU directory, and the staged tree works where it lies
# (its qmdoor answers --help, its qmkit checks the example kit).
# test_tree.sh QMAPP SOURCE_DIR BUILD_DIR
set -uo pipefail
BUILD=$(realpath "$3")
fail() { echo "FAIL [test_tree]: $*" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-tree.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

PREFIX=/srv/qm-staged
STAGE="$WORK/stage"
# The manifest cmake writes is the list of what it installed; it goes into
# the build directory, so the build's own one is kept aside and put back.
manifest="$BUILD/install_manifest.txt"
[ -e "$manifest" ] && cp -p "$manifest" "$WORK/manifest.kept"
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install failed"; }
cp "$manifest" "$WORK/manifest.txt"
if [ -e "$WORK/manifest.kept" ]; then mv "$WORK/manifest.kept" "$manifest"; else rm -f "$manifest"; fi

# The manifest names the files without DESTDIR.
outside=$(grep -v "^$PREFIX/" "$WORK/manifest.txt")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
staged=$(cd "$STAGE" && find . ! -type d | sed 's|^\.||' | sort)
[ "$staged" = "$(sort "$WORK/manifest.txt")" ] ||
  fail "DESTDIR does not hold what the manifest names: $(diff <(echo "$staged") <(sort "$WORK/manifest.txt"))"

expected=(
  bin/qmapp bin/qmdoor bin/qmanswers bin/qmkit
  share/qmapp/QM_MUSIC.DAT share/qmapp/kits/night-owls/kit.toml
  share/doc/qmapp/README.md share/doc/qmapp/PERFORMANCE.md
  etc/qmapp/qmdoor.conf
  lib/systemd/system/qmapp-door.socket lib/systemd/system/qmapp-door@.service
)
if [ -f "$BUILD/man/qmapp.1" ]; then
  expected+=(share/man/man1/{qmapp,qmdoor,qmanswers,qmkit}.1)
else
  echo "no manual pages in this build (no scdoc): not looked for"
fi
for f in "${expected[@]}"; do
  [ -f "$STAGE$PREFIX/$f" ] || fail "$PREFIX/$f was not installed: $(cat "$WORK/manifest.txt")"
done
for f in bin/qmapp bin/qmdoor bin/qmanswers bin/qmkit; do
  [ -x "$STAGE$PREFIX/$f" ] || fail "$PREFIX/$f is not executable"
done
cmp -s "$2/QM_MUSIC.DAT" "$STAGE$PREFIX/share/qmapp/QM_MUSIC.DAT" || fail "the installed module is not the repository's"

"$STAGE$PREFIX/bin/qmdoor" --help >"$WORK/help.txt" 2>&1 || fail "the staged qmdoor --help: exit code $?"
grep -q -- "--anonymous" "$WORK/help.txt" || fail "the staged qmdoor --help: $(cat "$WORK/help.txt")"
"$STAGE$PREFIX/bin/qmkit" check "$STAGE$PREFIX/share/qmapp/kits/night-owls" >"$WORK/kit.txt" 2>&1 ||
  fail "the staged qmkit on the staged example kit: $(cat "$WORK/kit.txt")"
echo "installed into DESTDIR with the prefix $PREFIX: $(wc -l <"$WORK/manifest.txt") files, none outside"
echo "PASS [test_tree]"
