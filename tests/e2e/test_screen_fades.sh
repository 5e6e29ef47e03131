#!/usr/bin/env bash
# The title and the menu fade in through visible in-between colours and end on
# the standard colours; Esc brings the farewell picture in the same way.
#   test_screen_fades.sh QMAPP SOURCE_DIR
set -euo pipefail
qmapp=$(realpath "$1")
work=$(mktemp -d)
session="qm-fades-$$"
cleanup() { tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The sixteen text colours of the standard palette, as the terminal gets them.
standard='0;0;0 0;0;170 0;170;0 0;170;170 170;0;0 170;0;170 170;85;0 170;170;170
85;85;85 85;85;255 85;255;85 85;255;255 255;85;85 255;85;255 255;255;85 255;255;255'
flat_grey='203;203;203'

# Colours that show: a blank shows only its background and a full block only
# its foreground (the front end does not resend colours nobody can see).
# capture-pane trims trailing blanks, so a background in force at the end of
# a line counts too.
colours() {
  perl -CSD -ne '
    our ($fg, $bg);
    $fg //= ""; $bg //= "";
    while (/\G(?:\e\[([0-9;]*)m|(.))/gcs) {
      if (defined $1) {
        my @p = split /;/, $1;
        @p = (0) unless @p;
        for (my $i = 0; $i < @p; $i++) {
          my $v = $p[$i];
          if (($v == 38 || $v == 48) && ($p[$i + 1] // 0) == 2) {
            my $c = join ";", @p[$i + 2 .. $i + 4];
            if ($v == 38) { $fg = $c } else { $bg = $c }
            $i += 4;
          } elsif (($v == 38 || $v == 48) && ($p[$i + 1] // 0) == 5) {
            $i += 2;
          } elsif ($v == 0) { $fg = $bg = "" }
          elsif ($v == 39) { $fg = "" }
          elsif ($v == 49) { $bg = "" }
        }
      } elsif ($2 eq "\n") {
        print "$bg\n" if $bg ne "";
      } else {
        print "$fg\n" if $fg ne "" && $2 ne " ";
        print "$bg\n" if $bg ne "" && $2 ne "\x{2588}";
      }
    }' "$@" | sort -u
}
off_palette() {  # colours in the files that are neither standard nor the flash grey
  colours "$@" | grep -vxF -f <(tr ' ' '\n' <<<"$standard $flat_grey" | grep .) || true
}
non_standard() { colours "$@" | grep -vxF -f <(tr ' ' '\n' <<<"$standard" | grep .) || true; }

cd "$work"
tmux new-session -d -s "$session" -x 80 -y 26 \
  "env COLORTERM=truecolor TERM=xterm-256color '$qmapp' /N; echo QM-EXIT-\$?; sleep 60"

# Capture as fast as tmux allows until the menu has flashed in and settled.
# (For up to a frame before its flash the menu shows in its final colours.)
n=0
deadline=$((SECONDS + 20))
menu_flashed="" menu_done=""
while [ $SECONDS -lt $deadline ]; do
  n=$((n + 1))
  tmux capture-pane -p -e -t "$session" >"cap.$n"
  grep -q 'Distribution Site Application' "cap.$n" || continue
  if [ -z "$menu_flashed" ]; then
    [ -n "$(off_palette "cap.$n")" ] || grep -q "$flat_grey" "cap.$n" && menu_flashed=$n
  elif [ -z "$(non_standard "cap.$n")" ]; then
    menu_done=$n
    break
  fi
done
[ -n "$menu_flashed" ] || fail "the menu never flashed in"
[ -n "$menu_done" ] || fail "the menu never settled on the standard colours"
grep -q '255;255;255' "cap.$menu_done" || fail "no white on the settled menu"

# Everything before the menu is the title (with /N nothing else comes first).
title_caps=() menu_caps=()
for i in $(seq 1 "$n"); do
  if grep -q 'Distribution Site Application' "cap.$i"; then
    menu_caps+=("cap.$i")
  elif [ ${#menu_caps[@]} -eq 0 ]; then
    title_caps+=("cap.$i")
  fi
done
[ ${#title_caps[@]} -gt 0 ] || fail "the title screen was never captured"
[ ${#menu_caps[@]} -gt 0 ] || fail "the menu screen was never captured"
title_between=$(off_palette "${title_caps[@]}" | wc -l)
menu_between=$(off_palette "${menu_caps[@]}" | wc -l)
echo "title: ${#title_caps[@]} captures, $title_between in-between colours"
echo "menu: ${#menu_caps[@]} captures, $menu_between in-between colours"
[ "$title_between" -ge 3 ] || fail "the title did not fade in visibly"
[ "$menu_between" -ge 3 ] || fail "the menu did not fade in visibly"
grep -q "$flat_grey" "${title_caps[@]}" || fail "the title flash never showed its flat grey"

# Esc: the farewell picture flashes in and stays after the program has ended.
tmux send-keys -t "$session" Escape
deadline=$((SECONDS + 10))
ended=""
while [ $SECONDS -lt $deadline ]; do
  tmux capture-pane -p -e -t "$session" >farewell
  if grep -q 'QM-EXIT-' farewell; then
    ended=1
    break
  fi
  sleep 0.1
done
[ -n "$ended" ] || fail "the program did not end after Esc"
grep -q 'QM-EXIT-0' farewell || fail "exit code was not 0: $(grep -o 'QM-EXIT-[0-9]*' farewell)"
tmux capture-pane -p -t "$session" >farewell.txt
grep -q '■ Quillmarstone ■' farewell.txt || fail "the farewell picture is not on the screen"
[ -z "$(non_standard farewell)" ] || fail "the farewell screen did not end on the standard colours"
echo "PASS"
