#!/usr/bin/env python3
"""Builds the world's data files: the logo, the 14 zone maps and their towns.

    python3 scripts/mapgen/mapgen.py            writes data/kelvaran.lgo and data/zone/
    python3 scripts/mapgen/mapgen.py --check    exits 1 when data/ differs from what it builds,
                                                or holds a map file it does not build
    python3 scripts/mapgen/mapgen.py --preview  prints every map as UTF-8 instead

The world is painted on one canvas of 7 x 2 zones that wraps both ways, so
whatever crosses a zone edge (a road, a river, a coast) continues on the
other side. Every choice is made by hashing coordinates, never by a random
generator, so the output is the same on every run.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True

import logo
import towns
from cover import paint_cover
from features import FEATURES, place_towns, rim, rivers
from glyphs import preview_text
from roads import lay_roads
from world import ZONE_H, ZONE_W, ZONES, World, neighbours, zone_origin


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
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "data"))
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
    stray = unbuilt_map_files(args.data, files) if args.check else []
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
    if stray:
        print("not built by the generator: " + ", ".join(stray), file=sys.stderr)
    return 1 if stale or stray else 0


def unbuilt_map_files(data, files):
    """Map and logo files in data/ that the generator does not make. A leftover
    would ship, and the game matches file names without regard to case, so
    one that differs from a built file only in case may be the one it opens."""
    stray = []
    for folder, _, names in os.walk(data):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), data).replace(os.sep, "/")
            if os.path.splitext(name)[1].lower() in (".zon", ".twn", ".lgo") and path not in files:
                stray.append(path)
    return sorted(stray)


if __name__ == "__main__":
    sys.exit(main())
