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
command -v ansilove >/dev/null || { echo "SKIP: ansilove is not installed"; exit 77; }
FIXTURES="$SRC_DIR/tests/fixtures/kits"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-ans.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL [test_ans_fixture]: $*" >&2
  exit 1
}

# The pixels that differ between two PNG files (8-bit RGB or RGBA, or a
# palette of any depth, as ansilove writes them), after their sizes.
differing_pixels() {
  python3 - "$1" "$2" <<'PY'
import struct
import sys
import zlib


def pixels(path):
    d = open(path, "rb").read()
    assert d[:8] == b"\x89PNG\r\n\x1a\n", path
    i, idat, plte = 8, b"", None
    while i < len(d):
        n, kind = struct.unpack(">I4s", d[i:i + 8])
        body = d[i + 8:i + 8 + n]
        i += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, lace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = [body[k:k + 3] for k in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    assert lace == 0 and (ctype == 3 or (ctype in (2, 6) and depth == 8)), (depth, ctype)
    channels = {2: 3, 3: 1, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    raw, out, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        for x in range(w):
            if ctype == 3:
                bit = x * depth
                index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                out.append(bytes(plte[index]))
            else:
                out.append(bytes(line[x * channels:x * channels + 3]))
    return w, h, out


a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
print("%dx%d %dx%d %d" % (a[0], a[1], b[0], b[1], sum(p != q for p, q in zip(a[2], b[2]))))
PY
}

ansilove -q -i -o "$WORK/ans.png" "$FIXTURES/editor_ice.ans" || fail "ansilove could not draw the .ANS"
ansilove -q -i -c 80 -o "$WORK/bin.png" "$FIXTURES/editor_ice.bin" || fail "ansilove could not draw the .BIN"
got=$(differing_pixels "$WORK/ans.png" "$WORK/bin.png") || fail "could not read the PNG files"
[ "$got" = "640x400 640x400 0" ] || fail "the .ANS and its cells drawn apart (sizes, differing pixels): $got"
ansilove -q -o "$WORK/blink.png" "$FIXTURES/editor_ice.ans" || fail "ansilove could not draw the .ANS"
got=$(differing_pixels "$WORK/blink.png" "$WORK/bin.png")
[ "${got##* }" -gt 0 ] || fail "drawn without iCE colours the fixture looks the same: $got"
echo "PASS [test_ans_fixture]"
