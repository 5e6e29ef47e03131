#!/usr/bin/env python3
# Draws the example kit's pictures (kits/night-owls/*.ANS): our own art for a
# made-up group, the Night Owls, saved as text-mode art editors save it.
#   python3 tools/kit/make_example_kit.py
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ans_writer import new_grid, put, ans_bytes  # noqa: E402

KIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../kits/night-owls")

FONT = {
    "N": ["█▄ █", "█ ▀█", "▀  ▀"], "I": ["█", "█", "▀"], "G": ["█▀▀▀", "█ ▀█", "▀▀▀▀"],
    "H": ["█  █", "█▀▀█", "▀  ▀"], "T": ["▀█▀", " █ ", " ▀ "], "O": ["█▀▀█", "█  █", "▀▀▀▀"],
    "W": ["█   █", "█ █ █", "▀▀ ▀▀"], "L": ["█   ", "█   ", "▀▀▀▀"], "S": ["█▀▀▀", "▀▀▀█", "▀▀▀▀"],
    " ": ["  ", "  ", "  "],
}

OWL = [
    "  ▄▄        ▄▄  ",
    " ████▄▄▄▄▄▄████ ",
    " ██ ▄▄▄ ██ ▄▄▄ ██",
    " ██ ▀▀▀ ▄▄ ▀▀▀ ██",
    " ▀██    ▀▀    ██▀",
    "  ███▄▄▄▄▄▄▄▄███ ",
    "   ▀██▀    ▀██▀  ",
]


def banner(text):
    rows = ["", "", ""]
    for ch in text:
        for r in range(3):
            rows[r] += FONT[ch][r] + " "
    return [r.rstrip() for r in rows]


def stars(grid, rows, seed):
    x = seed
    for row in rows:
        for _ in range(5):
            x = (x * 1103515245 + 12345) % 2147483648
            col = 2 + x % 77
            ch, attr = grid[row - 1][col - 1]
            if ch == 0x20 and attr == 0x07:
                put(grid, col, row, "∙" if x % 3 else "*", 8 if x % 2 else 7, 0)


def owl(grid, col, row):
    for i, line in enumerate(OWL):
        put(grid, col, row + i, line, 6, 0)
    put(grid, col + 4, row + 2, "▄▄▄", 14, 0)
    put(grid, col + 11, row + 2, "▄▄▄", 14, 0)


def moon(grid, col, row):
    for i, line in enumerate([" ▄██▄", "██▀  ", "██▄  ", " ▀██▀"]):
        put(grid, col, row + i, line, 15, 0)


def title():
    g = new_grid()
    stars(g, range(1, 20), 7)
    for i, line in enumerate(banner("NIGHT OWLS")):
        put(g, 40 - len(line) // 2, 3 + i, line, 11, 0)
    owl(g, 32, 8)
    moon(g, 66, 2)
    put(g, 28, 18, "the group that never sleeps", 3, 0)
    put(g, 31, 21, "■ application generator ■", 7, 0)
    return g


def box(g, left, top, right, bottom, fg, bg):
    put(g, left, top, "┌" + "─" * (right - left - 1) + "┐", fg, bg)
    for row in range(top + 1, bottom):
        put(g, left, row, "│", fg, bg)
        put(g, right, row, "│", fg, bg)
    put(g, left, bottom, "└" + "─" * (right - left - 1) + "┘", fg, bg)


def menu(titles):
    g = new_grid()
    stars(g, range(1, 10), 3)
    box(g, 20, 1, 61, 8, 3, 0)
    for row in range(2, 8):
        put(g, 21, row, " " * 40, 7, 0)
    put(g, 34, 3, "N I G H T   O W L S", 11, 0)
    put(g, 30, 5, "application generator 1.0", 15, 0)
    put(g, 23, 7, "↑↓ choose · Enter apply · Esc leave", 8, 0)
    for row in (10, 18, 20):
        put(g, 2, row, "─" * 78, 8, 0)
    for k, text in enumerate(titles):
        line = (" " * ((78 - len(text)) // 2) + text).ljust(78)
        put(g, 1, 11 + k, line, 15, 0)
    put(g, 1, 19, " " * 80, 15, 0)
    moon(g, 8, 21)
    put(g, 30, 22, "on the line since 2026", 3, 0)
    put(g, 30, 23, "∙ ∙ ∙ ∙ ∙ ∙ ∙ ∙ ∙ ∙ ∙", 8, 0)
    stars(g, range(21, 25), 11)
    return g


def form():
    g = new_grid()
    stars(g, list(range(1, 2)) + list(range(23, 25)), 5)
    box(g, 11, 2, 69, 22, 11, 0)
    for row in range(3, 22):
        put(g, 12, row, "░", 3, 1)
        put(g, 68, row, "░", 3, 1)
        put(g, 13, row, " " * 55, 15, 0)
    put(g, 15, 3, "▀▀▀▀▀▀▀▀▀ night owls", 3, 0)
    put(g, 41, 21, "answers go to the group ▄▄", 3, 0)
    for row in range(4, 20):
        put(g, 3 + row % 3, row, "∙", 8, 0)
        put(g, 73 + row % 4, row, "∙", 8, 0)
    return g


def farewell():
    g = new_grid()
    put(g, 33, 3, "■ Night Owls ■", 15, 0)
    box(g, 5, 10, 76, 23, 3, 0)
    owl(g, 32, 12)
    moon(g, 60, 12)
    put(g, 29, 20, "see you on the line ...", 11, 0)
    stars(g, range(5, 9), 9)
    return g


def main():
    titles = ["Member Application", "Board Application"]
    for name, grid in [("TITLE.ANS", title()), ("MENU.ANS", menu(titles)),
                       ("FORM.ANS", form()), ("BYE.ANS", farewell())]:
        with open(os.path.join(KIT, name), "wb") as f:
            f.write(ans_bytes(grid, "Night Owls " + name.split(".")[0].lower()))


if __name__ == "__main__":
    main()
