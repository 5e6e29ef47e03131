#!/usr/bin/env bash
# Where the program finds its module when it is started away from it: the
# current directory's QM_MUSIC.DAT is the one it plays (a broken one there is
# reported, never passed over; a whole one there is heard, not the one beside
# the program); without one there, the built program plays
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

# A whole module here that sounds unlike the one beside the program: the
# repository's tune with its sample data (the file's last bytes, as long as
# the 31 headers' word lengths add up to) all zeros. Once the menu is up
# only silence is heard, and nothing is reported: this one is played.
cp "$SRC_DIR/QM_MUSIC.DAT" "$E2E_DIR/QM_MUSIC.DAT"
sample_bytes=0
for i in $(seq 0 30); do
  words=$(od -An -tu1 -j $((20 + 30 * i + 22)) -N2 "$E2E_DIR/QM_MUSIC.DAT" | awk '{ print $1 * 256 + $2 }')
  sample_bytes=$((sample_bytes + 2 * words))
done
module_bytes=$(stat -c %s "$E2E_DIR/QM_MUSIC.DAT")
[ "$sample_bytes" -gt 0 ] && [ "$sample_bytes" -lt "$module_bytes" ] ||
  e2e_fail "the module's samples add up to $sample_bytes of its $module_bytes bytes"
head -c "$sample_bytes" /dev/zero |
  dd of="$E2E_DIR/QM_MUSIC.DAT" bs=1 seek=$((module_bytes - sample_bytes)) conv=notrunc status=none
rm -f "$AUDIO"
e2e_start
e2e_wait_for "SoundBlaster Detected" 15
e2e_wait_for "Distribution Site Application" 20
from=$(size)
sleep 2
heard=$(($(size) - from))
[ "$heard" -gt 16000 ] || e2e_fail "the silent module here: only $heard bytes written in 2 s"
sounding=$(tail -c +$((from + 1)) "$AUDIO" | head -c "$heard" | tr -d '\0' | wc -c)
[ "$sounding" = 0 ] ||
  e2e_fail "the module here is silent, but $sounding of $heard bytes were not: another one played"
e2e_screen | grep -qF "Cant Locate Mod" && e2e_fail "the silent module here was not taken"
e2e_keys Escape
e2e_expect_exit 0 15
rm -f "$E2E_DIR/QM_MUSIC.DAT"
echo "a whole module here: it is the one played (silence), not the one beside the program"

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
