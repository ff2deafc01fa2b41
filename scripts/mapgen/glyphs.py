"""The map legend: one code page 437 byte for each kind of ground (data/README.md)."""

# Bytes below 0x20 that the maps use, with the picture the console shows for them.
LOW_GLYPHS = {0x05: "\u2663", 0x06: "\u2660", 0x1E: "\u25b2"}

GROUND = 0x20      # open ground, paving
GRASS = 0x2C       # ,
REEDS = 0x22       # "  reeds, heather, tall grass
FLOWER = 0x2A      # *
TREE = 0x05        # ♣ broadleaf tree, hedge, orchard
PINE = 0x06        # ♠ pine and fir
DEAD_TREE = 0x9F   # ƒ
PALM = 0x9D        # ¥
HILL = 0x5E        # ^
MOUNTAIN = 0x1E    # ▲
SNOW = 0xFA        # ·  snow, salt crust
STONES = 0xF9      # ∙  stones, gravel, ash
SAND = 0xB0        # ░
CLIFF = 0xB2       # ▓  cliff and crag
DEEP = 0xF7        # ≈  sea, lake, river
SHALLOW = 0x7E     # ~  shallows, bog pools
ICE = 0xC4         # ─  ice
FIELD = 0xF0       # ≡  ploughed field, crops
ROAD = 0xB1        # ▒
BRIDGE = 0x3D      # =
WALL = 0xDB        # █  walls of houses and ruins
ROOF = 0xDC        # ▄
DOOR = 0xEF        # ∩
FOUNTAIN = 0xE8    # Φ
STALL = 0xD1       # ╤  market stall
GRAVE = 0xC5       # ┼  grave marker
TOWN_WALL = 0xB2   # ▓
RUBBLE = 0xDF      # ▀  broken wall


def encode_char(char):
    for byte, pic in LOW_GLYPHS.items():
        if pic == char:
            return byte
    return char.encode("cp437")[0]


def encode(text):
    return bytes(encode_char(c) for c in text)


def decode_byte(byte):
    if byte in LOW_GLYPHS:
        return LOW_GLYPHS[byte]
    return bytes([byte]).decode("cp437")


def preview_text(data):
    return "".join("\n" if b == 0x0A else decode_byte(b) for b in data)
