"""Pictures saved the way text-mode art editors save them.

A picture is a grid of 25 rows of 80 (byte, attribute) cells. As .ANS: a reset
first, one SGR at each colour change, blank runs skipped with cursor forward,
full rows left to wrap, CR LF after the others, the last row reached with a
cursor position, SUB, a SAUCE comment block and record. As .BIN: the raw
cells, SUB and a SAUCE record. Used for the example kit's art and the tests'
fixtures; the kit's reader must show the .ANS as its .BIN.
"""
import struct

W, H = 80, 25
BLANK = (0x20, 0x07)
SGR_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour number


def new_grid(attr=0x07):
    return [[(0x20, attr)] * W for _ in range(H)]


# Python's code page 437 has no glyphs for the control range; these two are used.
CONTROL_GLYPHS = {"↑": 0x18, "↓": 0x19}


def put(grid, col, row, text, fg, bg):
    """Writes text (str, drawn in code page 437) from (col, row), 1-based."""
    for i, ch in enumerate(text):
        byte = CONTROL_GLYPHS.get(ch) or ch.encode("cp437")[0]
        grid[row - 1][col - 1 + i] = (byte, fg | (bg << 4))


def _sgr(attr):
    fg, bg = attr & 15, attr >> 4
    parts = ["0"]
    if fg & 8:
        parts.append("1")
    if bg & 8:
        parts.append("5")  # with iCE colours: a bright background
    parts += [str(30 + SGR_COLOUR[fg & 7]), str(40 + SGR_COLOUR[bg & 7])]
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def _row_bytes(row, out, pen, stop):
    last = max((i for i, c in enumerate(row[:stop]) if c != BLANK), default=-1)
    col = 0
    while col <= last:
        ch, attr = row[col]
        if (ch, attr) == BLANK:
            run = col
            while run <= last and row[run] == BLANK:
                run += 1
            out += b"\x1b[%dC" % (run - col)
            col = run
            continue
        if attr != pen:
            out += _sgr(attr)
            pen = attr
        out.append(ch)
        col += 1
    return last, pen


def _sauce(size, title, data_type, file_type, width, lines, ice, comments):
    s = bytearray(b"SAUCE00")
    s += title.encode("cp437").ljust(35)[:35] + b"the tests".ljust(20) + b"qm".ljust(20)
    s += b"20261226" + struct.pack("<I", size) + bytes([data_type, file_type])
    s += struct.pack("<HHHH", width, lines, 0, 0) + bytes([comments, 1 if ice else 0])
    s += b"IBM VGA".ljust(22, b"\0")
    assert len(s) == 128
    return bytes(s)


def ans_bytes(grid, title, ice=True, comment="Our own art, made to the ANSI and SAUCE rules."):
    out = bytearray(b"\x1b[0m")
    pen = 0x07
    for r in range(H - 1):
        last, pen = _row_bytes(grid[r], out, pen, W)
        if last < W - 1:
            out += b"\r\n"
    # The bottom row is reached with a cursor position, and its far cell is
    # left alone: written through ANSI.SYS it would scroll the screen.
    assert grid[H - 1][W - 1] == BLANK
    out += b"\x1b[25;1H"
    _row_bytes(grid[H - 1], out, pen, W - 1)
    out += b"\x1b[0m"
    block = b"COMNT" + comment.encode("cp437").ljust(64)[:64]
    return bytes(out) + b"\x1a" + block + _sauce(len(out), title, 1, 1, W, H, ice, 1)


def bin_bytes(grid, title, ice=True):
    cells = bytes(b for row in grid for c in row for b in c)
    return cells + b"\x1a" + _sauce(len(cells), title, 5, W // 2, 0, 0, ice, 0)
