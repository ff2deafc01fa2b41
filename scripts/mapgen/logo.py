"""The title art of kelvaran.lgo: the game's name in block letters inside a
frame, a subtitle and a small landscape. 23 lines of at most 79 cells, then
two empty lines so that the key prompt stands on the screen's row 24."""

from glyphs import encode

WIDTH = 79

LETTERS = {
    "A": [" ▄███▄ ",
          "██▀ ▀██",
          "███████",
          "██   ██",
          "██   ██"],
    "C": [" ▄████▄",
          "██▀    ",
          "██     ",
          "██▄    ",
          " ▀████▀"],
    "E": ["███████",
          "██     ",
          "█████  ",
          "██     ",
          "███████"],
    "H": ["██   ██",
          "██   ██",
          "███████",
          "██   ██",
          "██   ██"],
    "L": ["██     ",
          "██     ",
          "██     ",
          "██     ",
          "███████"],
    "M": ["███▄ ▄███",
          "██▀███▀██",
          "██ ▀█▀ ██",
          "██     ██",
          "██     ██"],
    "N": ["███▄  ██",
          "██▀█▄ ██",
          "██ ▀█▄██",
          "██  ▀███",
          "██    ██"],
    "Q": [" ▄████▄ ",
          "██▀  ▀██",
          "██    ██",
          "██ ▀█▄██",
          " ▀███▀█▄"],
    "R": ["██████▄ ",
          "██   ▀██",
          "██████▀ ",
          "██  ▀█▄ ",
          "██    ██"],
    "S": [" ▄█████",
          "██▀    ",
          " ▀████▄",
          "     ██",
          "██████▀"],
    "U": ["██    ██",
          "██    ██",
          "██    ██",
          "██▄  ▄██",
          " ▀████▀ "],
}

# The Rimwall's peaks, a walled town by the road and the Salt Mar.
LANDSCAPE = [
    "                    /\\                                                        ",
    "          /\\      /  \\       /\\               ▄█▄                      .   ",
    "    /\\   /  \\    /    \\  /\\  /  \\/\\        ╔╦═╦═╦╗███      .        ▄▄▄█  ",
    "   /  \\ /    \\  /      \\/  \\/     \\  ∙  ∙ ║█▄█▄█║███   ~    ~   ~  ▀██▀   ",
    "─────────────────────────────────────────▒▒▒╚══ ══╝───░░≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈",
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
    return "║" + " " * pad + text + " " * (inner - pad - len(text)) + "║"


def logo_lines():
    lines = ["╔" + "═" * (WIDTH - 2) + "╗", framed("")]
    lines += [framed(r) for r in word("QUENMARL")]
    lines.append(framed(""))
    lines += [framed(r) for r in word("ASHREACH")]
    lines.append(framed(""))
    lines.append(framed("─" * 14 + "╡ ∙ ∙ ∙ ╞" + "─" * 14))
    lines.append(framed("a tale of Brindlewick"))
    lines.append(framed(""))
    lines += [framed(r[:WIDTH - 2].ljust(WIDTH - 2)) for r in LANDSCAPE]
    lines.append("╚" + "═" * (WIDTH - 2) + "╝")
    return lines + ["", ""]


def logo_file():
    lines = logo_lines()
    assert len(lines) == 25 and all(len(line) <= WIDTH for line in lines)
    return b"".join(encode(line) + b"\n" for line in lines)
