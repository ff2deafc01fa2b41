"""What makes each zone itself: lakes, peaks, gorges, fields, the sea, the
rivers that cross from zone to zone, and the walled towns seen from afar."""

import math

from glyphs import (CLIFF, DEEP, FIELD, FLOWER, GRASS, GROUND, HILL, ICE, MOUNTAIN, PALM, PINE,
                    REEDS, ROOF, RUBBLE, SAND, SHALLOW, SNOW, STONES, TREE, WALL, encode)
from noise import hash32
from world import (H, RIM_PASS_COLS, TOWN_GATES, W, ZONE_H, ZONE_W, fbm, lattice_noise,
                   local_cells, rnd, zone_origin)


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
    ox, oy = zone_origin(z)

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
            x = ox + wall_x + int(2 * math.sin(ly * 0.4 + wall_x))
            y = oy + ly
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
        dx, dy = int(round(4 * math.cos(t))), int(round(2 * math.sin(t)))
        world.put(ox + 32 + dx, oy + 7 + dy, STONES)


def greywilders(world):
    z = 10
    # a clearing round the town
    gx, gy = TOWN_GATES[z]
    blob(world, z, gx, gy - 1, 9, 4, 171,
         lambda x, y, d: world.put(x, y, GRASS if rnd(x, y, 172) < 0.2 else GROUND), 0.3)

    def meadow(x, y, depth):
        r = rnd(x, y, 174)
        world.put(x, y, FLOWER if r < 0.3 else GRASS if r < 0.6 else GROUND)
    blob(world, z, 62, 16, 6, 2, 173, meadow)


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
    def salt_pan(x, y, depth):
        r = rnd(x, y, 244)
        world.put(x, y, STONES if r < 0.35 else SNOW if r < 0.5 else GROUND)
    blob(world, z, 10, 16, 6, 2, 243, salt_pan)


def gloamfen(world):
    z = 2
    # the lagoon where the Salt Mar runs into the fen
    blob(world, z, 2, 12, 8, 4, 251, lambda x, y, d: world.put(x, y, DEEP if d > 0.45 else SHALLOW))
    blob(world, z, 40, 17, 9, 2, 252,
         lambda x, y, d: world.put(x, y, SHALLOW if d > 0.2 else REEDS))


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
    blob(world, z, 30, 18, 7, 2, 263,
         lambda x, y, d: world.put(x, y, SHALLOW if d > 0.25 else REEDS))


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
