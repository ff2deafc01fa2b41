"""Ground cover: what grows or lies on the open land of each zone."""

import math

from glyphs import (DEAD_TREE, FLOWER, GRASS, GROUND, HILL, PINE, REEDS, SAND, SHALLOW, SNOW,
                    STONES, TREE)
from world import H, W, fbm, lattice_noise, rnd, zone_at


def cover_snow(x, y, r):
    v = fbm(x, y, 42, 8, 11)
    if v > 0.60 and r < 0.6:
        return PINE
    if v > 0.54 and r < 0.18:
        return PINE
    if r < 0.10:
        return SNOW
    if r < 0.115:
        return STONES
    if r < 0.125:
        return HILL
    return GROUND


def cover_peaks(x, y, r):
    if r < 0.12:
        return SNOW
    if r < 0.20:
        return HILL
    if r < 0.24:
        return STONES
    if r < 0.27:
        return PINE
    return GROUND


def cover_uplands(x, y, r):
    h = fbm(x, y, 56, 10, 21)
    if h > 0.64 and r < 0.55:
        return HILL
    if fbm(x, y, 70, 12, 23) > 0.68 and r < 0.6:
        return TREE
    if r < 0.16:
        return GRASS
    if r < 0.21:
        return REEDS
    if r < 0.23:
        return STONES
    if r < 0.24:
        return FLOWER
    return GROUND


def cover_moor(x, y, r):
    if r < 0.22:
        return REEDS
    if r < 0.36:
        return GRASS
    if r < 0.39:
        return STONES
    if r < 0.40:
        return FLOWER
    return GROUND


def cover_forest(x, y, r):
    d = fbm(x, y, 84, 14, 31)
    if d > 0.40 and r < (d - 0.40) * 3.2:
        return PINE if lattice_noise(x, y, 140, 24, 33) > 0.45 else TREE
    if r > 0.93:
        return GRASS
    return GROUND


def cover_valley(x, y, r):
    if r < 0.18:
        return GRASS
    if r < 0.22:
        return FLOWER
    if fbm(x, y, 70, 12, 41) > 0.62 and r < 0.5:
        return TREE
    return GROUND


def cover_lakeland(x, y, r):
    if fbm(x, y, 84, 14, 51) > 0.66 and r < 0.65:
        return TREE
    if r < 0.20:
        return GRASS
    if r < 0.26:
        return FLOWER
    return GROUND


def cover_cinder(x, y, r):
    if fbm(x, y, 98, 18, 61) > 0.63 and r < 0.75:
        return SHALLOW
    if r < 0.14:
        return STONES
    if r < 0.22:
        return REEDS
    if r < 0.25:
        return DEAD_TREE
    if r < 0.28:
        return HILL
    return GROUND


def cover_desert(x, y, r):
    dune = lattice_noise(x + 3 * math.sin(y * 0.9), y, 120, 10, 71)
    if dune > 0.60 and r < 0.85:
        return SAND
    if r < 0.05:
        return STONES
    return GROUND


def cover_canyon(x, y, r):
    if r < 0.10:
        return STONES
    if r < 0.16:
        return HILL
    if r < 0.19:
        return SAND
    return GROUND


def cover_fields(x, y, r):
    if r < 0.15:
        return GRASS
    return GROUND


def cover_coast(x, y, r):
    if r < 0.10:
        return GRASS
    if r < 0.14:
        return STONES
    if fbm(x, y, 84, 14, 91) > 0.68 and r < 0.5:
        return TREE
    return GROUND


def cover_swamp(x, y, r):
    if fbm(x, y, 98, 18, 101) > 0.56 and r < 0.8:
        return SHALLOW
    if r < 0.18:
        return REEDS
    if fbm(x, y, 84, 14, 103) > 0.60 and r < 0.55:
        return TREE
    if r < 0.21:
        return DEAD_TREE
    return GROUND


def cover_blight(x, y, r):
    if fbm(x, y, 98, 18, 111) > 0.68 and r < 0.7:
        return SHALLOW
    if r < 0.09:
        return DEAD_TREE
    if r < 0.21:
        return STONES
    if r < 0.26:
        return REEDS
    return GROUND


COVER = {
    6: cover_snow, 13: cover_peaks, 5: cover_uplands, 9: cover_moor, 10: cover_forest,
    11: cover_valley, 14: cover_lakeland, 4: cover_cinder, 7: cover_desert, 12: cover_canyon,
    3: cover_fields, 1: cover_coast, 2: cover_swamp, 8: cover_blight,
}


def paint_cover(world):
    """Each cell takes the cover of a zone picked a few cells off, so the
    land changes raggedly instead of along the zone edges."""
    for y in range(H):
        for x in range(W):
            jx = int(round((lattice_noise(x, y, 91, 23, 1) - 0.5) * 9))
            jy = int(round((lattice_noise(x, y, 91, 23, 2) - 0.5) * 5))
            zone = zone_at(x + jx, y + jy)
            world.put(x, y, COVER[zone](x, y, rnd(x, y, 3)))
