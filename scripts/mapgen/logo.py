"""The title art of kelvaran.lgo: the game's name in block letters inside a
frame, a subtitle and a small landscape. 23 lines of at most 79 cells, then
two empty lines so that the key prompt stands on the screen's row 24."""

from glyphs import encode

WIDTH = 79

LETTERS = {
    "A": [" \u2584\u2588\u2588\u2588\u2584 ",
          "\u2588\u2588\u2580 \u2580\u2588\u2588",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2588",
          "\u2588\u2588   \u2588\u2588",
          "\u2588\u2588   \u2588\u2588"],
    "C": [" \u2584\u2588\u2588\u2588\u2588\u2584",
          "\u2588\u2588\u2580    ",
          "\u2588\u2588     ",
          "\u2588\u2588\u2584    ",
          " \u2580\u2588\u2588\u2588\u2588\u2580"],
    "E": ["\u2588\u2588\u2588\u2588\u2588\u2588\u2588",
          "\u2588\u2588     ",
          "\u2588\u2588\u2588\u2588\u2588  ",
          "\u2588\u2588     ",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2588"],
    "H": ["\u2588\u2588   \u2588\u2588",
          "\u2588\u2588   \u2588\u2588",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2588",
          "\u2588\u2588   \u2588\u2588",
          "\u2588\u2588   \u2588\u2588"],
    "L": ["\u2588\u2588     ",
          "\u2588\u2588     ",
          "\u2588\u2588     ",
          "\u2588\u2588     ",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2588"],
    "M": ["\u2588\u2588\u2588\u2584 \u2584\u2588\u2588\u2588",
          "\u2588\u2588\u2580\u2588\u2588\u2588\u2580\u2588\u2588",
          "\u2588\u2588 \u2580\u2588\u2580 \u2588\u2588",
          "\u2588\u2588     \u2588\u2588",
          "\u2588\u2588     \u2588\u2588"],
    "N": ["\u2588\u2588\u2588\u2584  \u2588\u2588",
          "\u2588\u2588\u2580\u2588\u2584 \u2588\u2588",
          "\u2588\u2588 \u2580\u2588\u2584\u2588\u2588",
          "\u2588\u2588  \u2580\u2588\u2588\u2588",
          "\u2588\u2588    \u2588\u2588"],
    "Q": [" \u2584\u2588\u2588\u2588\u2588\u2584 ",
          "\u2588\u2588\u2580  \u2580\u2588\u2588",
          "\u2588\u2588    \u2588\u2588",
          "\u2588\u2588 \u2580\u2588\u2584\u2588\u2588",
          " \u2580\u2588\u2588\u2588\u2580\u2588\u2584"],
    "R": ["\u2588\u2588\u2588\u2588\u2588\u2588\u2584 ",
          "\u2588\u2588   \u2580\u2588\u2588",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2580 ",
          "\u2588\u2588  \u2580\u2588\u2584 ",
          "\u2588\u2588    \u2588\u2588"],
    "S": [" \u2584\u2588\u2588\u2588\u2588\u2588",
          "\u2588\u2588\u2580    ",
          " \u2580\u2588\u2588\u2588\u2588\u2584",
          "     \u2588\u2588",
          "\u2588\u2588\u2588\u2588\u2588\u2588\u2580"],
    "U": ["\u2588\u2588    \u2588\u2588",
          "\u2588\u2588    \u2588\u2588",
          "\u2588\u2588    \u2588\u2588",
          "\u2588\u2588\u2584  \u2584\u2588\u2588",
          " \u2580\u2588\u2588\u2588\u2588\u2580 "],
}

# The Rimwall's peaks, a walled town by the road and the Salt Mar.
LANDSCAPE = [
    "                    /\\                                                        ",
    "          /\\      /  \\       /\\               \u2584\u2588\u2584                      .   ",
    "    /\\   /  \\    /    \\  /\\  /  \\/\\        \u2554\u2566\u2550\u2566\u2550\u2566\u2557\u2588\u2588\u2588      .        \u2584\u2584\u2584\u2588  ",
    "   /  \\ /    \\  /      \\/  \\/     \\  \u2219  \u2219 \u2551\u2588\u2584\u2588\u2584\u2588\u2551\u2588\u2588\u2588   ~    ~   ~  \u2580\u2588\u2588\u2580   ",
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2592\u2592\u2592\u255a\u2550\u2550 \u2550\u2550\u255d\u2500\u2500\u2500\u2591\u2591\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248\u2248",
]


def word(text):
    rows = [""] * 5
    for i, letter in enumerate(text):
        for r in range(5):
            rows[r] += ("" if i == 0 else " ") + LETTERS[letter][r]
    return rows


def framed(text):
    inner = WIDTH - 2
    pad = (inner - len(text)) // 2
    return "\u2551" + " " * pad + text + " " * (inner - pad - len(text)) + "\u2551"


def logo_lines():
    lines = ["\u2554" + "\u2550" * (WIDTH - 2) + "\u2557", framed("")]
    lines += [framed(r) for r in word("QUENMARL")]
    lines.append(framed(""))
    lines += [framed(r) for r in word("ASHREACH")]
    lines.append(framed(""))
    lines.append(framed("\u2500" * 14 + "\u2561 \u2219 \u2219 \u2219 \u255e" + "\u2500" * 14))
    lines.append(framed("a tale of Brindlewick"))
    lines.append(framed(""))
    lines += [framed(r[:WIDTH - 2].ljust(WIDTH - 2)) for r in LANDSCAPE]
    lines.append("\u255a" + "\u2550" * (WIDTH - 2) + "\u255d")
    return lines + ["", ""]


def logo_file():
    lines = logo_lines()
    assert len(lines) == 25 and all(len(line) <= WIDTH for line in lines)
    return b"".join(encode(line) + b"\n" for line in lines)
