#!/usr/bin/env python3
"""Builds the world's data files: the logo, the 14 zone maps and their towns.

    python3 scripts/mapgen/mapgen.py            writes data/kelvaran.lgo and data/zone/
    python3 scripts/mapgen/mapgen.py --check    exits 1 when data/ differs from what it builds
    python3 scripts/mapgen/mapgen.py --preview  prints every map as UTF-8 instead

The world is painted on one canvas of 7 x 2 zones that wraps both ways, so
whatever crosses a zone edge (a road, a river, a coast) continues on the
other side. Every choice is made by hashing coordinates, never by a random
generator, so the output is the same on every run.
"""

import argparse
import heapq
import math
import os
import sys

sys.dont_write_bytecode = True

from glyphs import (BRIDGE, CLIFF, DEAD_TREE, DEEP, FIELD, FLOWER, GRASS, GROUND, HILL, ICE,
                    MOUNTAIN, PALM, PINE, REEDS, ROAD, ROOF, RUBBLE, SAND, SHALLOW, SNOW,
                    STONES, TREE, WALL, encode, preview_text)
from noise import hash32, unit
import logo
import towns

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


# ---------------------------------------------------------------- noise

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


# ---------------------------------------------------------------- ground cover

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


# ---------------------------------------------------------------- shapes

def blob(world, zone, cx, cy, rx, ry, salt, paint, wobble=0.25):
    """Calls paint(x, y, depth) for the cells of a noisy ellipse around zone
    cell (cx, cy); depth runs from 0 at the shore to 1 in the middle."""
    ox, oy = zone_origin(zone)
    for dy in range(-ry - 2, ry + 3):
        for dx in range(-rx - 3, rx + 4):
            x, y = ox + cx + dx, oy + cy + dy
            d = math.hypot(dx / (rx + 0.5), dy / (ry + 0.5))
            d += (lattice_noise(x, y, 182, 46, salt) - 0.5) * 2 * wobble
            if d < 1.0:
                paint(x, y, 1.0 - d)


def lake(world, zone, cx, cy, rx, ry, salt, reeds=True):
    def paint(x, y, depth):
        world.put(x, y, DEEP if depth > 0.22 else SHALLOW)
    blob(world, zone, cx, cy, rx, ry, salt, paint)
    if reeds:
        blob(world, zone, cx, cy, rx + 1, ry + 1, salt,
             lambda x, y, d: world.put(x, y, REEDS) if world.get(x, y) not in (DEEP, SHALLOW)
             and rnd(x, y, salt) < 0.45 else None)


def spline(points, steps=12):
    """Catmull-Rom through the points, as a list of float points."""
    out = []
    pts = [points[0]] + points + [points[-1]]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for s in range(steps):
            t = s / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[k] + (-p0[k] + p2[k]) * t
                                    + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2
                                    + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3)
                            for k in range(2)))
    out.append(points[-1])
    return out


def trace(points):
    """The cells along a spline, each sharing a side with the one before."""
    cells = []
    for fx, fy in spline(points):
        cell = (int(round(fx)), int(round(fy)))
        if cells:
            px, py = cells[-1]
            if cell == (px, py):
                continue
            if cell[0] != px and cell[1] != py:
                cells.append((cell[0], py))
        cells.append(cell)
    return cells


def river(world, zone, local_points, wide_from=None):
    """A river through zone cells (they may run past the zone's edges)."""
    ox, oy = zone_origin(zone)
    cells = trace([(ox + px, oy + py) for px, py in local_points])
    for i, (x, y) in enumerate(cells):
        world.put(x, y, DEEP)
        if wide_from is not None and i >= wide_from * len(cells):
            world.put(x + 1, y, DEEP)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            if world.get(x + dx, y + dy) not in (DEEP, SHALLOW) and rnd(x + dx, y + dy, 7) < 0.18:
                world.put(x + dx, y + dy, REEDS)
    return cells


def local_cells(zone):
    ox, oy = zone_origin(zone)
    for ly in range(ZONE_H):
        for lx in range(ZONE_W):
            yield lx, ly, ox + lx, oy + ly


# ---------------------------------------------------------------- the zones

def rim(world):
    """Broken hills where the world wraps from the south band to the north:
    the passes stay open for the roads."""
    for x in range(W):
        col, lx = x // ZONE_W, x % ZONE_W
        if col in RIM_PASS_COLS and abs(lx - RIM_PASS_COLS[col]) <= 3:
            continue
        depth = fbm(x, 0, 78, 2, 121) * 5.5 - 2.4
        if depth < 0:
            continue
        for k in range(int(depth) + 1):
            for y in (k, H - 1 - k):
                if world.get(x, y) in (DEEP, SHALLOW):
                    continue
                r = rnd(x, y, 123)
                if r < 0.4:
                    world.put(x, y, MOUNTAIN if k == 0 else HILL)
                elif r < 0.65:
                    world.put(x, y, HILL)


def frostmeere(world):
    z = 6

    def meere(x, y, depth):
        if depth > 0.55:
            world.put(x, y, DEEP)
        elif depth > 0.08:
            world.put(x, y, ICE if rnd(x, y, 131) < 0.72 else GROUND)
        else:
            world.put(x, y, SNOW if rnd(x, y, 132) < 0.5 else GROUND)
    blob(world, z, 45, 11, 19, 6, 133, meere, 0.2)
    # icy fells in the north-east, a frozen tarn in the south-west
    for lx, ly, x, y in local_cells(z):
        if lx > 62 and ly < 8 and fbm(x, y, 98, 18, 134) > 0.5:
            world.put(x, y, MOUNTAIN if rnd(x, y, 135) < 0.5 else HILL)
    blob(world, z, 8, 18, 4, 2, 136, lambda x, y, d: world.put(x, y, ICE if d > 0.2 else SNOW))


def tallspire(world):
    z = 13
    for lx, ly, x, y in local_cells(z):
        ridge = 1 - abs(fbm(x, y, 56, 12, 141) - 0.5) * 2
        peak = math.exp(-((lx - 38) / 16.0) ** 2 - ((ly - 7) / 6.0) ** 2)
        height = ridge * 0.75 + peak * 0.6
        r = rnd(x, y, 142)
        if height > 0.95:
            world.put(x, y, MOUNTAIN if r < 0.85 else SNOW)
        elif height > 0.82:
            world.put(x, y, MOUNTAIN if r < 0.45 else HILL if r < 0.8 else SNOW)
        elif height > 0.72 and r < 0.5:
            world.put(x, y, HILL)
    # the spire itself, and the tarn under it where the river rises
    for dy, width in ((0, 0), (1, 1), (2, 1), (3, 2)):
        for dx in range(-width, width + 1):
            world.put(78 + 40 + dx, 3 + dy, MOUNTAIN)
    blob(world, z, 34, 9, 3, 1, 143, lambda x, y, d: world.put(x, y, DEEP if d > 0.3 else SHALLOW))


def kesselry(world):
    z = 5

    def crater(x, y, depth):
        if depth > 0.45:
            world.put(x, y, DEEP)
        elif depth > 0.30:
            world.put(x, y, SHALLOW)
        elif depth > 0.0 and rnd(x, y, 151) < 0.75:
            world.put(x, y, HILL if rnd(x, y, 152) < 0.8 else STONES)
    blob(world, z, 24, 11, 11, 5, 153, crater, 0.12)
    # dry-stone walls between the sheep runs
    for wall_x in (44, 66):
        for ly in range(2, 21):
            x, y = zone_origin(z)[0] + wall_x + int(2 * math.sin(ly * 0.4 + wall_x)), zone_origin(z)[1] + ly
            if rnd(x, y, 154) < 0.85:
                world.put(x, y, STONES)


def wendmoor(world):
    z = 9
    ox, oy = zone_origin(z)
    # long low ridges running west-south-west to east-north-east
    for base in (4, 11, 18):
        for lx in range(-4, ZONE_W + 4):
            ly = base + 2.2 * math.sin(lx * 0.09 + base) - lx * 0.04
            x, y = ox + lx, oy + int(round(ly))
            if rnd(x, y, 161) < 0.8 and fbm(x, 0, 60, 2, 162 + base) > 0.38:
                world.put(x, y, HILL)
    for cx, cy, salt in ((14, 8, 163), (48, 16, 164), (70, 20, 165)):
        blob(world, z, cx, cy, 2, 1, salt, lambda x, y, d: world.put(x, y, SHALLOW))
    # a ring of standing stones
    for a in range(10):
        t = a * math.pi / 5
        world.put(ox + 32 + int(round(4 * math.cos(t))), oy + 7 + int(round(2 * math.sin(t))), STONES)


def greywilders(world):
    z = 10
    # a clearing round the town
    gx, gy = TOWN_GATES[z]
    blob(world, z, gx, gy - 1, 9, 4, 171,
         lambda x, y, d: world.put(x, y, GRASS if rnd(x, y, 172) < 0.2 else GROUND), 0.3)
    blob(world, z, 62, 16, 6, 2, 173, lambda x, y, d: world.put(x, y, FLOWER if rnd(x, y, 174) < 0.3
                                                                else GRASS if rnd(x, y, 175) < 0.4 else GROUND))


def mistvale(world):
    z = 11
    for lx, ly, x, y in local_cells(z):
        # the valley floor runs north to south between two wooded slopes
        floor = 36 + 6 * math.sin(ly * 0.25)
        slope = abs(lx - floor)
        r = rnd(x, y, 181)
        if slope > 30:
            world.put(x, y, MOUNTAIN if r < 0.5 else HILL)
        elif slope > 24:
            world.put(x, y, HILL if r < 0.55 else PINE if r < 0.8 else GROUND)
        elif slope > 17 and r < 0.45:
            world.put(x, y, PINE)


def grasmere(world):
    z = 14
    lake(world, z, 30, 9, 15, 5, 191)
    # islands
    blob(world, z, 26, 8, 2, 0, 192, lambda x, y, d: world.put(x, y, TREE if d > 0.3 else GROUND))
    blob(world, z, 37, 11, 1, 0, 193, lambda x, y, d: world.put(x, y, GRASS))
    farm_plots(world, z, [(52, 2, 9, 3), (64, 3, 8, 4), (62, 18, 10, 3), (6, 17, 9, 3)], 194)


def farm_plots(world, zone, plots, salt):
    ox, oy = zone_origin(zone)
    for i, (px, py, pw, ph) in enumerate(plots):
        kind = hash32(px, py, salt) % 4
        for ly in range(py, py + ph):
            for lx in range(px, px + pw):
                x, y = ox + lx, oy + ly
                if kind <= 1:
                    world.put(x, y, FIELD)
                elif kind == 2:
                    world.put(x, y, TREE if (lx + ly) % 3 == 0 else GRASS)
                else:
                    world.put(x, y, FLOWER if rnd(x, y, salt) < 0.4 else GRASS)
        # hedges round the plot
        for lx in range(px - 1, px + pw + 1):
            for ly in (py - 1, py + ph):
                if rnd(ox + lx, oy + ly, salt + 1) < 0.55:
                    world.put(ox + lx, oy + ly, TREE)
        for ly in range(py, py + ph):
            for lx in (px - 1, px + pw):
                if rnd(ox + lx, oy + ly, salt + 1) < 0.55:
                    world.put(ox + lx, oy + ly, TREE)


def cindermoor(world):
    z = 4
    # cinder cones
    for cx, cy in ((14, 5), (62, 15), (70, 4)):
        blob(world, z, cx, cy, 3, 1, 201 + cx,
             lambda x, y, d: world.put(x, y, MOUNTAIN if d > 0.35 else HILL if d > 0.1 else STONES))
    blob(world, z, 28, 16, 6, 2, 205, lambda x, y, d: world.put(x, y, DEEP if d > 0.4 else SHALLOW))


def redwaste(world):
    z = 7
    ox, oy = zone_origin(z)
    # mesas
    for cx, cy, rx, ry in ((14, 6, 5, 2), (66, 5, 4, 2), (20, 17, 3, 1), (70, 16, 3, 2)):
        blob(world, z, cx, cy, rx, ry, 211 + cx,
             lambda x, y, d: world.put(x, y, CLIFF if d > 0.15 else STONES), 0.15)

    def oasis(x, y, depth):
        world.put(x, y, DEEP if depth > 0.3 else SHALLOW)
    blob(world, z, 44, 12, 5, 2, 215, oasis)
    for dx, dy in ((-7, -1), (-6, 2), (7, -1), (6, 2), (-3, -3), (3, 3), (1, -3), (-1, 3), (8, 1)):
        world.put(ox + 44 + dx, oy + 12 + dy, PALM)


def scorrow(world):
    z = 12
    ox, oy = zone_origin(z)
    # the gorge: a dry wash between cliff walls, west edge to east edge
    for lx in range(-3, ZONE_W + 3):
        mid = 11 + 4 * math.sin(lx * 0.11) + 1.5 * math.sin(lx * 0.31)
        half = 2.2 + 0.8 * math.sin(lx * 0.2 + 1)
        for ly in range(ZONE_H):
            d = abs(ly - mid)
            x, y = ox + lx, oy + ly
            if d < half - 0.8:
                world.put(x, y, SAND if rnd(x, y, 221) < 0.5 else STONES if rnd(x, y, 222) < 0.2
                          else GROUND)
            elif d < half + 1.2:
                world.put(x, y, CLIFF)
            elif d < half + 2.2 and rnd(x, y, 223) < 0.4:
                world.put(x, y, RUBBLE)
    # a side canyon to the south
    for ly in range(14, ZONE_H):
        for dx in (-1, 0, 1, 2):
            x, y = ox + 24 + int(2 * math.sin(ly * 0.5)) + dx, oy + ly
            world.put(x, y, CLIFF if dx in (-1, 2) else SAND)


def amberly(world):
    z = 3
    plots = []
    for row, (py, ph) in enumerate(((1, 3), (6, 4), (12, 3), (17, 3))):
        lx = 2 + (row * 3) % 5
        while lx < ZONE_W - 4:
            pw = 6 + hash32(lx, py, 231) % 6
            plots.append((lx, py, min(pw, ZONE_W - 2 - lx), ph))
            lx += pw + 2
    farm_plots(world, z, plots, 232)
    # fields lie golden, the orchards and meadows between them
    ox, oy = zone_origin(z)
    for lx, ly, x, y in local_cells(z):
        if world.get(x, y) == GROUND and rnd(x, y, 233) < 0.08:
            world.put(x, y, FLOWER)


def saltmar(world):
    z = 1

    def sea(x, y, depth):
        world.put(x, y, DEEP if depth > 0.12 else SHALLOW)
    blob(world, z, 66, 13, 23, 6, 241, sea, 0.3)
    # beaches and dunes round the shore
    ox, oy = zone_origin(z)
    for y in range(oy - 1, oy + ZONE_H + 1):
        for x in range(ox + 30, ox + ZONE_W + 14):
            if world.get(x, y) in (DEEP, SHALLOW):
                continue
            near = any(world.get(x + dx, y + dy) in (DEEP, SHALLOW)
                       for dx in (-2, -1, 0, 1, 2) for dy in (-1, 0, 1))
            if near:
                world.put(x, y, SAND if rnd(x, y, 242) < 0.8 else GRASS)
    # salt pans in the west
    blob(world, z, 10, 16, 6, 2, 243, lambda x, y, d: world.put(x, y, STONES if rnd(x, y, 244) < 0.35
                                                                else SNOW if rnd(x, y, 245) < 0.2 else GROUND))


def gloamfen(world):
    z = 2
    # the lagoon where the Salt Mar runs into the fen
    blob(world, z, 2, 12, 8, 4, 251, lambda x, y, d: world.put(x, y, DEEP if d > 0.45 else SHALLOW))
    blob(world, z, 40, 17, 9, 2, 252, lambda x, y, d: world.put(x, y, SHALLOW if d > 0.2 else REEDS))


def blightmarches(world):
    z = 8
    ox, oy = zone_origin(z)
    # the ruined keep: broken walls round an empty yard
    kx, ky, kw, kh = 18, 4, 14, 6
    for lx in range(kx, kx + kw):
        for ly in range(ky, ky + kh):
            edge = lx in (kx, kx + kw - 1) or ly in (ky, ky + kh - 1)
            x, y = ox + lx, oy + ly
            if edge:
                r = rnd(x, y, 261)
                world.put(x, y, WALL if r < 0.55 else RUBBLE if r < 0.8 else STONES)
            else:
                world.put(x, y, STONES if rnd(x, y, 262) < 0.3 else GROUND)
    for lx, ly in ((40, 13), (44, 6), (8, 15), (70, 8)):
        world.put(ox + lx, oy + ly, WALL)
        world.put(ox + lx + 1, oy + ly, RUBBLE)
    blob(world, z, 30, 18, 7, 2, 263, lambda x, y, d: world.put(x, y, SHALLOW if d > 0.25 else REEDS))


FEATURES = [frostmeere, tallspire, kesselry, wendmoor, greywilders, mistvale, grasmere,
            cindermoor, redwaste, scorrow, amberly, saltmar, gloamfen, blightmarches]


def rivers(world):
    # from the tarn under the Tall Spire south into the Redwaste's oasis
    river(world, 13, [(34, 10), (30, 14), (36, 19), (33, 23), (38, 27), (36, 31), (40, 34)])
    # through the Greywilders into the Salt Mar
    river(world, 10, [(56, 2), (52, 7), (58, 12), (50, 18), (48, 23), (52, 28), (54, 31)],
          wide_from=0.6)
    # down Mistvale into the Gloamfen
    river(world, 11, [(38, 1), (35, 6), (40, 12), (36, 18), (37, 23), (33, 28), (40, 35), (42, 39)])
    # off the Wendmoor through Amberly Reach to the sea
    river(world, 9, [(48, 16), (40, 20), (32, 23), (30, 28), (38, 33), (52, 35), (66, 37),
                     (80, 38), (92, 37), (104, 36), (114, 35), (120, 34)], wide_from=0.55)
    # out of the Grasmere into the Blightmarches' fouled pools
    river(world, 14, [(34, 14), (36, 18), (32, 23), (34, 30), (32, 37), (30, 41)])


# ---------------------------------------------------------------- towns on the map

# A walled town seen from afar; its gate, the T, in the middle of the bottom row.
MARKER = [encode("\u2554\u2566\u2550\u2566\u2550\u2566\u2557"),                      # ╔╦═╦═╦╗
          bytes([0xBA, WALL, ROOF, WALL, ROOF, WALL, 0xBA]),          # ║█▄█▄█║
          encode("\u255a\u2550\u2550T\u2550\u2550\u255d")]                      # ╚══T══╝


def place_towns(world):
    for zone, (tx, ty) in TOWN_GATES.items():
        ox, oy = zone_origin(zone)
        for dy, row in enumerate(MARKER):
            for dx, glyph in enumerate(row):
                world.lock(ox + tx - 3 + dx, oy + ty - 2 + dy, glyph)
        # a little open ground before the gate
        for dx in (-1, 0, 1):
            world.put(ox + tx + dx, oy + ty + 1, GROUND)


# ---------------------------------------------------------------- roads

PATH_COST = {DEEP: 24, SHALLOW: 7, MOUNTAIN: 30, CLIFF: 14, HILL: 3, PINE: 3, TREE: 3,
             DEAD_TREE: 2, REEDS: 1.6, SAND: 1.4, ICE: 8, FIELD: 4, WALL: 40, RUBBLE: 4}


def road_ends(zone):
    """The cells of the zone where its roads leave it, in zone cells."""
    band = 0 if zone in NORTH_BAND else 1
    col = BAND_OF[band].index(zone)
    ends = [(ZONE_W - 1, EAST_ROAD_ROWS[band][col]), (0, EAST_ROAD_ROWS[band][(col - 1) % COLS])]
    if band == 0:
        ends.append((INNER_ROAD_COLS[col], ZONE_H - 1))
        if col in RIM_PASS_COLS:
            ends.append((RIM_PASS_COLS[col], 0))
    else:
        ends.append((INNER_ROAD_COLS[col], 0))
        if col in RIM_PASS_COLS:
            ends.append((RIM_PASS_COLS[col], ZONE_H - 1))
    return ends


def lay_roads(world, zone):
    ox, oy = zone_origin(zone)
    tx, ty = TOWN_GATES[zone]
    network = {(tx, ty + 1)}

    def cost(lx, ly):
        x, y = ox + lx, oy + ly
        if world.locked[y][x]:
            return None
        if (lx, ly) in network:
            return 0.25
        # roads leave a zone straight across its edge rather than along it
        edge = 4 if lx in (0, ZONE_W - 1) or ly in (0, ZONE_H - 1) else 0
        return PATH_COST.get(world.get(x, y), 1) + edge + lattice_noise(x, y, 273, 46, 281) * 2.5

    ends = sorted(road_ends(zone), key=lambda e: abs(e[0] - tx) + abs(e[1] - ty))
    for end in ends:
        path = cheapest_path(end, network, cost)
        network.update(path)
    for lx, ly in network:
        x, y = ox + lx, oy + ly
        world.put(x, y, BRIDGE if world.get(x, y) in (DEEP, SHALLOW, ICE) else ROAD)


def cheapest_path(start, goals, cost):
    frontier = [(0, start)]
    best = {start: 0}
    came = {start: None}
    while frontier:
        spent, cell = heapq.heappop(frontier)
        if cell in goals:
            break
        if spent > best[cell]:
            continue
        cx, cy = cell
        for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
            if not (0 <= nx < ZONE_W and 0 <= ny < ZONE_H):
                continue
            step = cost(nx, ny)
            if step is None:
                continue
            total = spent + step
            if total < best.get((nx, ny), float("inf")):
                best[(nx, ny)] = total
                came[(nx, ny)] = cell
                heapq.heappush(frontier, (total, (nx, ny)))
    else:
        raise RuntimeError("no road to %s" % (start,))
    path = []
    while cell is not None:
        path.append(cell)
        cell = came[cell]
    return path


# ---------------------------------------------------------------- assembly

def build_world():
    world = World()
    paint_cover(world)
    for feature in FEATURES:
        feature(world)
    rim(world)
    rivers(world)
    place_towns(world)
    for zone in ZONES:
        lay_roads(world, zone)
    return world


def zone_rows(world, zone):
    ox, oy = zone_origin(zone)
    return [bytes(world.get(ox + lx, oy + ly) for lx in range(ZONE_W)) for ly in range(ZONE_H)]


def zone_file(world, zone):
    name = ZONES[zone][1].encode("ascii")
    lines = [name] + [str(n).encode("ascii") for n in neighbours(zone)]
    lines += zone_rows(world, zone) + [b"", b""]
    return b"\n".join(lines) + b"\n"


def build_files():
    world = build_world()
    files = {"kelvaran.lgo": logo.logo_file()}
    for zone, (base, _) in ZONES.items():
        files["zone/%s.zon" % base] = zone_file(world, zone)
        files["zone/%s.twn" % base] = towns.town_file(zone)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--preview", action="store_true")
    parser.add_argument("--data", default=os.path.join(os.path.dirname(__file__), "..", "..", "data"))
    args = parser.parse_args()
    files = build_files()
    if args.preview:
        for path in sorted(files):
            print("==== " + path)
            print(preview_text(files[path]))
        return 0
    stale = []
    for path, content in sorted(files.items()):
        full = os.path.join(args.data, path)
        if args.check:
            try:
                with open(full, "rb") as f:
                    if f.read() != content:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(content)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
