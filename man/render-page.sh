#!/bin/sh
# render-page.sh SCDOC AWK PAGE.scd PAGE: the roff page, written whole or not at all.
set -eu
"$1" <"$3" | "$2" -f "$(dirname "$0")/tidy-roff.awk" >"$4.tmp"
mv "$4.tmp" "$4"
