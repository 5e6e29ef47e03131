#!/usr/bin/env bash
# Where the program finds its module when it is started away from it: the
# current directory's QM_MUSIC.DAT is the one it plays (a broken one there is
# reported, never passed over); without one there, the built program plays
# the repository's module from any directory, and a moved installed tree
# plays the module in its own share/qmapp.
source "$(dirname "$0")/music_lib.sh"
music_init "$@"

# The scratch directory holds no module: the one beside ./build/qmapp plays.
[ ! -e "$E2E_DIR/QM_MUSIC.DAT" ] || e2e_fail "the scratch directory already has a module"
run_to_menu_with_music "from a directory without a module"
e2e_screen | grep -qF "ERROR" && e2e_fail "an error was reported"
e2e_keys Escape
e2e_expect_exit 0 15
echo "no module here: the build's own plays"

# A module cut short in the current directory is the one judged: "not found",
# although a whole one lies beside the program.
head -c 2000 "$SRC_DIR/QM_MUSIC.DAT" >"$E2E_DIR/QM_MUSIC.DAT"
e2e_start
e2e_wait_for "Cant Locate Mod, or Error in MOD File!" 15
e2e_type x
e2e_wait_for "Distribution Site Application" 10
e2e_keys Escape
e2e_expect_exit 0 15
rm -f "$E2E_DIR/QM_MUSIC.DAT"
echo "a broken module here: reported, the installed one not taken instead"

# An installed tree moved elsewhere: bin/qmapp finds ../share/qmapp/QM_MUSIC.DAT.
TREE="$E2E_DIR/moved/tree"
mkdir -p "$TREE/bin" "$TREE/share/qmapp" "$E2E_DIR/elsewhere"
cp "$QMAPP" "$TREE/bin/qmapp" && cp "$SRC_DIR/QM_MUSIC.DAT" "$TREE/share/qmapp/" ||
  e2e_fail "could not build the moved tree"
QMAPP="$TREE/bin/qmapp"
run_to_menu_with_music "a moved tree"
e2e_screen | grep -qF "ERROR" && e2e_fail "a moved tree: an error was reported"
e2e_keys Escape
e2e_expect_exit 0 15
echo "a moved tree: its share/qmapp module plays"
e2e_pass
