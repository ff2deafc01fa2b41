"""The world canvas: 7 x 2 zones on one grid that wraps both ways, where they
lie, and the smooth noise that shapes them."""

from glyphs import GROUND
from noise import hash32, unit

ZONE_W, ZONE_H = 78, 23          # the reachable cells of a zone map
COLS, BANDS = 7, 2
W, H = ZONE_W * COLS, ZONE_H * BANDS

# Zone numbers from west to east: the cold north band above the warm south band.
NORTH_BAND = [6, 13, 5, 9, 10, 11, 14]
SOUTH_BAND = [4, 7, 12, 3, 1, 2, 8]
BAND_OF = [NORTH_BAND, SOUTH_BAND]

ZONES = {
    1: ("saltmar", "The Saltmar"),
    2: ("gloamfen", "Gloamfen"),
    3: ("amberl", "Amberly Reach"),
    4: ("cindermr", "Cindermoor Fens"),
    5: ("kessel", "Kesselry Uplands"),
    6: ("frostmer", "Frostmeere"),
    7: ("redwaste", "The Redwaste"),
    8: ("ashblght", "Ashen Blightmarches"),
    9: ("wendmoor", "Wendmoor Lowridges"),
    10: ("greywild", "Greywilders"),
    11: ("mistvale", "Mistvale"),
    12: ("scorrow", "Scorrow"),
    13: ("tallspir", "Tallspire"),
    14: ("grasmer", "Grasmere"),
}

# Where each zone's town gate (the T) stands, in zone cells.
TOWN_GATES = {
    1: (27, 8), 2: (58, 10), 3: (50, 9), 4: (40, 9), 5: (54, 8), 6: (16, 7), 7: (55, 16),
    8: (56, 16), 9: (60, 6), 10: (22, 11), 11: (47, 12), 12: (42, 19), 13: (58, 15),
    14: (60, 14),
}

# Roads across zone edges. East-west: the row where a band's road crosses from
# column c to column c + 1. North-south: the column where the road crosses
# from the north band into the south band, and the passes over the rim where
# the world wraps from the south band back into the north band.
EAST_ROAD_ROWS = [[12, 15, 9, 13, 8, 14, 11], [10, 7, 14, 8, 4, 12, 9]]
INNER_ROAD_COLS = [30, 52, 40, 50, 24, 50, 56]
RIM_PASS_COLS = {1: 20, 3: 40, 5: 60, 0: 52}


def rnd(x, y, salt):
    """A uniform number in [0, 1) for a cell."""
    return unit(x % W, y % H, salt)


def smooth(t):
    return t * t * (3 - 2 * t)


def lattice_noise(x, y, gx, gy, salt):
    """Value noise over the canvas with gx by gy lattice cells; it wraps with the world."""
    fx, fy = (x % W) * gx / W, (y % H) * gy / H
    ix, iy = int(fx), int(fy)
    tx, ty = smooth(fx - ix), smooth(fy - iy)

    def corner(i, j):
        return hash32(i % gx, j % gy, salt) / 4294967296.0

    top = corner(ix, iy) * (1 - tx) + corner(ix + 1, iy) * tx
    bottom = corner(ix, iy + 1) * (1 - tx) + corner(ix + 1, iy + 1) * tx
    return top * (1 - ty) + bottom * ty


def fbm(x, y, gx, gy, salt, octaves=3):
    total, weight, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += weight * lattice_noise(x, y, gx << o, gy << o, salt + o)
        norm += weight
        weight *= 0.5
    return total / norm


# ---------------------------------------------------------------- the canvas

class World:
    def __init__(self):
        self.cells = [[GROUND] * W for _ in range(H)]
        self.locked = [[False] * W for _ in range(H)]   # town markers: nothing paints over them

    def get(self, x, y):
        return self.cells[y % H][x % W]

    def put(self, x, y, glyph):
        if not self.locked[y % H][x % W]:
            self.cells[y % H][x % W] = glyph

    def lock(self, x, y, glyph):
        self.cells[y % H][x % W] = glyph
        self.locked[y % H][x % W] = True


def zone_origin(zone):
    for band, row in enumerate(BAND_OF):
        if zone in row:
            return row.index(zone) * ZONE_W, band * ZONE_H
    raise KeyError(zone)


def zone_at(x, y):
    return BAND_OF[(y % H) // ZONE_H][(x % W) // ZONE_W]


def neighbours(zone):
    """North, east, south, west."""
    ox, oy = zone_origin(zone)
    return (zone_at(ox, oy - 1), zone_at(ox + ZONE_W, oy), zone_at(ox, oy + ZONE_H),
            zone_at(ox - 1, oy))


def local_cells(zone):
    ox, oy = zone_origin(zone)
    for ly in range(ZONE_H):
        for lx in range(ZONE_W):
            yield lx, ly, ox + lx, oy + ly
