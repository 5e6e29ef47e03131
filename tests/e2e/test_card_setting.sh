#!/usr/bin/env bash
# QM_SBCARD places the emulated sound card. A base the probe never looks at
# (3C0 would take the VGA's palette ports and kill every fade) or a setting
# that is not BASE,LINE ends the program at once, before anything is drawn,
# with one line that names the setting and exit code 2. Settings that can
# be carried out go on (here to the TERM=dumb refusal, exit code 1).
set -uo pipefail
QMAPP=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-card.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_card_setting]: $*" >&2
  exit 1
}

# setting | exit code | what standard error says
while IFS='|' read -r setting want said; do
  (cd "$WORK" && QM_SBCARD=$setting TERM=dumb timeout 10 "$QMAPP" >"$WORK/out" 2>"$WORK/err" </dev/null)
  code=$?
  [ "$code" = "$want" ] || fail "QM_SBCARD=$setting: exit code $code, want $want ($(cat "$WORK/err"))"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "QM_SBCARD=$setting: not one line: $(cat "$WORK/err")"
  grep -qF -- "$said" "$WORK/err" || fail "QM_SBCARD=$setting: $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || fail "QM_SBCARD=$setting: something went to standard output"
done <<'CASES'
3C0,5|2|QM_SBCARD=3C0,5: the card's base must be one the program looks at, 210, 220, ... 280
300,5|2|QM_SBCARD=300,5: the card's base must be one
200,5|2|QM_SBCARD=200,5: the card's base must be one
215,5|2|QM_SBCARD=215,5: the card's base must be one
290,7|2|QM_SBCARD=290,7: the card's base must be one
zz|2|QM_SBCARD=zz is not BASE,LINE (such as 220,5) or none
220|2|QM_SBCARD=220 is not BASE,LINE
220,5|1|qmapp: needs a terminal
280,7|1|qmapp: needs a terminal
210,10|1|qmapp: needs a terminal
none|1|qmapp: needs a terminal
CASES
echo "PASS [test_card_setting]"
