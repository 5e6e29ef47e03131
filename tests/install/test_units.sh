#!/usr/bin/env bash
# The door's units as built: systemd-analyze verify finds nothing to say
# about them (an unknown or misspelt setting is only a warning there, so any
# output fails), and systemd-analyze security rates the sandbox of the
# service "OK" or better, an exposure of 2.0 or below.
# test_units.sh QMAPP SOURCE_DIR BUILD_DIR
set -uo pipefail
BUILD=$(realpath "$3")
source "$2/tests/e2e/skip_lib.sh"
fail() { echo "FAIL [test_units]: $*" >&2; exit 1; }
e2e_need systemd-analyze
if [ ! -f "$BUILD/man/qmdoor.1" ]; then
  e2e_need scdoc  # the pages are built with it
  fail "the pages were not built, though scdoc is installed (configure the build again)"
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-units.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A container where systemd-analyze cannot work at all shows it on a unit
# with nothing wrong in it: then the test is skipped, with systemd-analyze's
# own words for why.
mkdir -p "$WORK/probe"
printf '[Service]\nExecStart=/bin/true\n' >"$WORK/probe/qm-probe.service"
probe=$(cd "$WORK/probe" && systemd-analyze verify ./qm-probe.service 2>&1) ||
  e2e_skip "systemd-analyze cannot verify even a plain unit here: $probe"

# verify checks that the service's program exists and that the page its
# Documentation= names opens: this build's qmdoor and pages stand in for the
# installed ones.
mkdir -p "$WORK/units" "$WORK/man/man1"
cp "$BUILD"/man/*.1 "$WORK/man/man1/"
cp "$BUILD/systemd/qmapp-door.socket" "$WORK/units/"
sed -E "s|^ExecStart=[^ ]*/qmdoor |ExecStart=$BUILD/qmdoor |" "$BUILD/systemd/qmapp-door@.service" \
  >"$WORK/units/qmapp-door@.service"
grep -q "^ExecStart=$BUILD/qmdoor " "$WORK/units/qmapp-door@.service" || fail "no ExecStart with qmdoor"
cd "$WORK/units" || exit 1
out=$(MANPATH="$WORK/man" systemd-analyze verify ./qmapp-door.socket ./qmapp-door@.service 2>&1)
code=$?
[ $code = 0 ] && [ -z "$out" ] || fail "systemd-analyze verify (exit code $code): $out"
echo "verify: nothing to say"

out=$(systemd-analyze security --offline=true ./qmapp-door@.service 2>&1)
line=$(grep -F "Overall exposure level" <<<"$out") || fail "systemd-analyze security said: $out"
read -r level rating < <(sed -E 's/.*: ([0-9.]+) ([A-Z]+).*/\1 \2/' <<<"$line")
case $rating in SAFE | OK) ;; *) fail "rated $rating ($level): $(grep '✗' <<<"$out")" ;; esac
awk -v l="$level" 'BEGIN { exit !(l <= 2.0) }' || fail "exposure $level, above 2.0"
echo "security: exposure $level $rating"
echo "PASS [test_units]"
