#!/usr/bin/env bash
# Writes every picture and the logo as a raw .BIN (for the art editors) and
# renders each to a PNG with ansilove for review.
#   render-art.sh ART_COMPILER ASSETS_DIR BIN_DIR PNG_DIR
set -euo pipefail
compiler=$1 assets=$2 bins=$3 pngs=$4
command -v ansilove >/dev/null || { echo "ansilove is missing (tools/install-deps.sh)" >&2; exit 1; }
"$compiler" bin "$assets" "$bins"
mkdir -p "$pngs"
for bin in "$bins"/*.BIN; do
  name=$(basename "$bin" .BIN | tr 'A-Z' 'a-z')
  ansilove -q -c 80 -o "$pngs/$name.png" "$bin"
done
