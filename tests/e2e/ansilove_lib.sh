# Comparing pictures as ansilove, a renderer of the scene's own, draws them.
# shellcheck shell=bash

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

# screen_as_bin CAPTURE OUT [dark]: the 25 rows of a terminal's screen from
# CAPTURE (tmux capture-pane -p -e -N, the picture's first row found by the
# text "THE NIGHT OWLS") written to OUT as an 80x25 .BIN: each cell's glyph as
# its code page 437 byte, its colours as the VGA palette index they are.
# With "dark", every background is taken as 0-7, as a display that blinks
# would show it. Fails on a colour outside the palette where it shows, or a
# row not 80 cells wide.
screen_as_bin() {
  python3 - "$@" <<'PY'
import re
import sys

capture, out = sys.argv[1], sys.argv[2]
dark = len(sys.argv) > 3
vga = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
ansi = [0, 4, 2, 6, 1, 5, 3, 7]  # SGR colour n -> VGA index
glyphs = {bytes([b]).decode("cp437"): b for b in range(0x20, 0x100)}
for b, g in enumerate(" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"):
    glyphs.setdefault(g, b)
glyphs["⌂"] = 0x7F


# A colour outside the palette (the program leaves the pen as a fade left
# it where no pixel shows it) is None: it may stand only where it is unseen,
# the foreground of a blank and the background of a full block.
def index_of(rgb):
    return vga.index(rgb) if rgb in vga else None


lines = open(capture, encoding="utf-8").read().split("\n")
first = next(i for i, l in enumerate(lines) if "THE NIGHT OWLS" in l)
rows = lines[first:first + 25]
if len(rows) != 25:
    sys.exit("fewer than 25 rows")
cells = bytearray()
fg, bg = 7, 0
for y, line in enumerate(rows):
    width = 0
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if m.group(2) is None:
            p = [int(x) if x else 0 for x in m.group(1).split(";")]
            i = 0
            while i < len(p):
                n = p[i]
                if n in (38, 48) and p[i + 1] == 2:
                    c = index_of(tuple(p[i + 2:i + 5]))
                    fg, bg = (c, bg) if n == 38 else (fg, c)
                    i += 5
                    continue
                if n in (38, 48) and p[i + 1] == 5:
                    c = p[i + 2]
                    c = ansi[c] if c < 8 else ansi[c - 8] + 8 if c < 16 else sys.exit("colour %d" % c)
                    fg, bg = (c, bg) if n == 38 else (fg, c)
                    i += 3
                    continue
                if n == 0:
                    fg, bg = 7, 0
                elif 30 <= n <= 37:
                    fg = ansi[n - 30]
                elif 90 <= n <= 97:
                    fg = ansi[n - 90] + 8
                elif 40 <= n <= 47:
                    bg = ansi[n - 40]
                elif 100 <= n <= 107:
                    bg = ansi[n - 100] + 8
                elif n == 39:
                    fg = 7
                elif n == 49:
                    bg = 0
                i += 1
            continue
        g = m.group(2)
        if g not in glyphs:
            sys.exit("row %d: %r is no code page 437 glyph" % (y + 1, g))
        b = glyphs[g]
        f, k = fg, bg
        if f is None and b in (0x00, 0x20, 0xFF):
            f = 0
        if k is None and b == 0xDB:
            k = 0
        if f is None or k is None:
            sys.exit("row %d, column %d: %r in a colour outside the palette" % (y + 1, width + 1, g))
        cells += bytes([b, ((k & 7 if dark else k) << 4) | f])
        width += 1
    if width != 80:
        sys.exit("row %d has %d cells" % (y + 1, width))
open(out, "wb").write(bytes(cells))
PY
}
