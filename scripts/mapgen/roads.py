"""Roads: from each town gate to the zone's edges, where the neighbour's roads
go on, by the cheapest way round water, rock and woods."""

import heapq

from glyphs import (BRIDGE, CLIFF, DEAD_TREE, DEEP, FIELD, HILL, ICE, MOUNTAIN, PINE, REEDS, ROAD,
                    RUBBLE, SAND, SHALLOW, TREE, WALL)
from world import (BAND_OF, COLS, EAST_ROAD_ROWS, INNER_ROAD_COLS, NORTH_BAND, RIM_PASS_COLS,
                   TOWN_GATES, ZONE_H, ZONE_W, lattice_noise, zone_origin)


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
