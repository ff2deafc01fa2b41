"""The fourteen towns, drawn in plain letters and turned into the map legend.

Each town is 16 rows of 32 cells; the player comes in through the gate in the
middle of the bottom row (row 15, cell 16). Letters in the plans:

    #  house wall        ^  roof (north side)     v  roof (south side)
    n  door              A  armour shop door      W  weapon shop door
    .  street            x  town wall             =  bridge, jetty
    ~  deep water        s  shallow water         F  fountain
    m  market stall      :  stones, paving        d  sand
    t  the town's tree   *  flowers               ,  grass
    "  reeds, heather    o  snow                  h  hill
    M  mountain          r  broken wall           g  crops
    blank: open ground, sprinkled with the town's own ground cover
"""

from glyphs import (BRIDGE, CLIFF, DEAD_TREE, DEEP, DOOR, FIELD, FLOWER, FOUNTAIN, GRASS,
                    GRAVE, GROUND, HILL, ICE, MOUNTAIN, PALM, PINE, REEDS, ROAD, ROOF, RUBBLE,
                    SAND, SHALLOW, SNOW, STALL, STONES, TOWN_WALL, TREE, WALL)
from noise import unit

TOWN_W, TOWN_H = 32, 16
ENTRY_ROW, ENTRY_CELL = 15, 16

PLAN_GLYPHS = {
    "#": WALL, "^": ROOF, "v": RUBBLE, "n": DOOR, "A": ord("A"), "W": ord("W"), ".": ROAD,
    "x": TOWN_WALL, "=": BRIDGE, "~": DEEP, "s": SHALLOW, "F": FOUNTAIN, "m": STALL,
    ":": STONES, "d": SAND, "*": FLOWER, ",": GRASS, '"': REEDS, "o": SNOW, "h": HILL,
    "M": MOUNTAIN, "r": RUBBLE, "g": FIELD, "c": CLIFF, "i": ICE, "+": GRAVE,
}

# zone: (town name, tree glyph, ground cover with its share of the open cells, plan)
TOWNS = {}


def town(zone, name, tree, cover, plan):
    rows = [line.strip()[1:-1] for line in plan.strip().splitlines()]
    TOWNS[zone] = (name, tree, cover, rows)


town(1, "Brinehaven", TREE, [(SAND, 0.10), (GRASS, 0.06)], '''
| ^^^^^^  ^^^^^     ..    :~~~~~~|
| ######  #####     ..    :~~~~~~|
| ##n###  ##n##  t  ..  t :====~~|
|   .       .       ..    :~~~~~~|
| ........................:~~~~~~|
|  ^^^^^   m m  ..  m m   :~~~~~~|
|  #####   .......... ^^^ :~~~~~~|
|  ##A##   ..~~F~~... ### :====~~|
|    .     .......... #n#.:~~~~~~|
| ........................:~~~~~~|
|  t   ^^^^^    ..   ^^^^ :~~~~~~|
|      #####    ..   #### :~~~~~~|
|  t   ###W#    ..   #n## :====~~|
|         .     ..    .   :~~~~~~|
|   ......................:~~~~~~|
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(2, "Mirewatch", TREE, [(REEDS, 0.14), (SHALLOW, 0.10)], '''
|s"ss ^^^^^ s~~~..~~~s ^^^^^ ss"s|
|ss"  ##### s~~~==~~~s ##### s"ss|
|"s   ##n## ss~s..s~ss ##n##  "ss|
|s      .      s..s       .    "s|
|  ============.....=========   s|
|  =   ^^^^  ss ..  ss ^^^^^ =  s|
|s =   ####  s  ..   s #####== "s|
|ss= t ##A#  s mFm    s##W##  = s|
|"s=     .  ss ... m ss  .    = "|
|s =========== .. ============= s|
|ss    ^^^^   s..s    ^^^^    ss"|
|"s s  ####  ss==ss   ####  s ss"|
|ss"s  #n##  s~==~s   ##n#  "s"ss|
|s"ss   .    ss..ss    .   s"sss"|
|ss "  ..........................|
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(3, "Honeybrook", TREE, [(FLOWER, 0.08), (GRASS, 0.14)], '''
|gggggg t ^^^^^^  .. ^^^^^ t gggg|
|gggggg   ######  .. #####   gggg|
|gggggg   ###n##  .. ##n##   gggg|
|  t         .    ..   .    t    |
| ...............................|
| .  ^^^^^  ***  .. *** ^^^^^^ . |
| .  #####  *t*  .. *t* ###### . |
| .  ##A##  ***  .. *** ##W### . |
| .    .    ..............  .  . |
| .............. F ............. |
|~~~~~~~~~~~~~~==..==~~~~~~~~~~~~|
|  t  ^^^^^   ..    ..  ^^^^^  t |
|     #####  ..      .. #####    |
|  t  #n###..  m  m  ..###n#  t  |
|       ...     ..     ...       |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(4, "Emberwick", DEAD_TREE, [(STONES, 0.16), (REEDS, 0.04)], '''
|hhMh  ^^^^^^  ..  ^^^^^^  hMMhhh|
|hMh   ######  ..  ######   hhMh |
|hh    ##n###  ..  ###n##    hhh |
|h   t   .     ..     .    t   hh|
|  ..............................|
|  .   ^^^^^^^     ^^^^^^^   .   |
|  .   #######     #######   .   |
|  .   ###A###  .  ###W###   .   |
|  .      .......... .       .   |
|  .................... .......  |
|  .  ^^^^   ...F...   ^^^^  .   |
|  .  ####   .. m ..   ####  .   |
|  .  #n##   .......   ##n#  .   |
|  .   .        ..      .    .   |
| ...............................|
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(5, "Kettleby", TREE, [(GRASS, 0.14), (STONES, 0.03)], '''
|hh  ^^^^^  ::::::::  ^^^^^^  hhh|
|h   #####  :,,,,,,:  ######   hh|
|    ##n##  :,,,,,,:  ###n##    h|
|  t   .    :::..:::    .    t   |
| .............................. |
| .  ^^^^^^       ..    ^^^^^  . |
| .  ######  .........  #####  . |
| .  ###A##  ..m.F.m..  ##W##  . |
| .     .    .........    .    . |
| .............................. |
|  t  ^^^^     ..    ^^^^^   t   |
|     ####     ..    #####       |
|  t  #n##  t  ..  t ##n##   t   |
|      .        ..     .         |
|   ..........................   |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(6, "Rimehold", PINE, [(SNOW, 0.16)], '''
|tt  ^^^^^^^^^^^^     ..   ^^^^ t|
|t   ############     ..   #### t|
|    #####n######  t  ..   #n##  |
|  t      .           ..    .  t |
| ...............................|
| .   ^^^^^         ..    ^^^^^  |
| .   #####   iiii  ..    #####  |
| .   ##A##  iiiiii ..    ##W##  |
| .     .     iiii  ..      .    |
| .............................  |
|   t   ^^^^^  m .. m  ^^^^^  t  |
|       #####  ..F...  #####     |
|  t    ##n##  m .. m  ##n##   t |
|  t      .      ..      .    t  |
|    ........................    |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(7, "Duneharrow", PALM, [(SAND, 0.22), (STONES, 0.03)], '''
|dd ^^^^^   ^^^^^^    ^^^^^  ddd |
|d  #####   ######    #####   dd |
|   ##n##   ###n##    ##n##    d |
| t   .       .         .    t   |
| .............................. |
| .    t  sss~~~sss  t      .    |
| .  ^^^^ s~~~F~~~s   ^^^^^ .    |
| .  #A##  sss~sss    ##W## .    |
| .   .      t..t       .   .    |
| ..........m m..m m............ |
|  ^^^^^       ..      ^^^^^     |
|  #####  t    ..    t #####  t  |
|  ##n##       ..      ##n##     |
|    .          ..        .      |
|   ...........................  |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(8, "Rookhollow", DEAD_TREE, [(STONES, 0.10), (REEDS, 0.05)], '''
|r:rr ^^^^^  r  ..  ^^^^^^  t r: |
|:r   #####     ..  ######    rr |
|r  t ##n##  t  ..  ###n##  t  r |
|      .        ..     .         |
| .............................. |
| .  ^^^^^^   + + + +   ^^^^^ .  |
| .  ######   + + + +   ##### .  |
| .  ##A###   .......   ##W## .  |
| .    .     ...F...m.    .   .  |
| .............................  |
|  rr  ^^^^    ..   ^^^^   r t   |
|  t   ####    ..   ####    rr   |
|      #n##  t ..  t##n#  t      |
|       .       ..    .          |
|   ...........................  |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(9, "Heatherby", TREE, [(REEDS, 0.18), (GRASS, 0.08)], '''
|"" ^^^^    ^^^^^^      ^^^^  """|
|"  ####    ######  ::  ####   ""|
|   #n##    ###n##  ::  ##n#     |
|    .        .    :  :   .      |
| .............................  |
|   ^^^^^     .  .     ^^^^^^    |
|   #####    .m.F.m.   ######    |
|   ##A##    .......   ###W##    |
|     .        ..         .      |
| .............................."|
|  ^^^^^  t    ..   t  ^^^^^  "  |
|  #####       ..      #####     |
|  ##n##   ^^^ .. ^^^  ##n##  t  |
|    .      #n#..#n#     .       |
| .............................  |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(10, "Greyholm", PINE, [(GRASS, 0.08), (TREE, 0.05)], '''
|ttttt ^^^^^^^^ t .. t ^^^^^ tttt|
|ttt   ######## t .. t ##### ttt |
|tt    ####n###   ..   ##n##  tt |
|t         .      ..     .     t |
|t ..............................|
|t .  ^^^^^    .......    ^^^^  t|
|tt.  #####    .m.F.m.    ####  t|
|t .  ##A##    .......    #W##  t|
|t .    .        ..         .  tt|
|t ............................tt|
|tt   ^^^^^  t   ..   t  ^^^^^  t|
|t    #####      ..      #####  t|
|tt   ##n##  t   ..   t  ##n##  t|
|ttt    .        ..        .  ttt|
|tttt ......................  ttt|
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(11, "Hazelford", TREE, [(GRASS, 0.12), (FLOWER, 0.05)], '''
|  ^^^^^  t  ^^^^^  ..  ^^^^^^   |
|  #####     #####  ..  ######   |
|  ##n##     ##n##  ..  ###n##   |
|    .   t    .    ..     .    t |
| .............................. |
|  ^^^^^^      m .. m    ^^^^^   |
|  ######     ...F...    #####   |
|  ###A##      m .. m    ##W##   |
|     .            ..       .    |
| ...............................|
|~~~~~~~~~~~~~~~==~~~~~~~~~~~~~~~|
|ssss"  ^^^^^   ..   ^^^^^  "sss |
|  "    #####   ..   #####     " |
|  t    ##n##   ..   ##n##   t   |
|   .......................      |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(12, "Redcleft", TREE, [(SAND, 0.12), (STONES, 0.08)], '''
|cccc  ^^^^^^    ..   ^^^^^ ccccc|
|ccc   ######    ..   #####  cccc|
|cc    ###n##    ..   ##n##   ccc|
|cc       .      ..     .     ccc|
|cc .........................  cc|
|c  .  ^^^^^    m..m   ^^^^  . cc|
|c  .  #####   ...F..  ####  .  c|
|c  .  ##A##   ......  #W##  .  c|
|cc .    .       ..      .   . cc|
|cc ...........................cc|
|ccc    ^^^^^    ..   ^^^^^   ccc|
|cc     #####    ..   #####    cc|
|cc  t  ##n##    ..   ##n##  t cc|
|ccc      .      ..     .     ccc|
|cccc  ......................cccc|
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(13, "Highcairn", PINE, [(SNOW, 0.10), (HILL, 0.04)], '''
|MMMhh  ^^^^^^^^  ..    hhhMMMMMM|
|MMhh   ########  ..     ::hhMMMM|
|Mhh    ###n####  ..    ::::hhMMM|
|hh   t    .      ..     ::  hhMM|
|h ............................hh|
|h .   ^^^^^    m .. m   ^^^^^  h|
|  .   #####    ...F..   #####   |
|  .   ##A##    m .. m   ##W##   |
|  .     .        ..       .     |
|  ..............................|
|    t  ^^^^^    ..    ^^^^^  t  |
|       #####    ..    #####     |
| t     ##n##    ..    ##n##   t |
|   t     .      ..      .       |
|     ........................   |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')

town(14, "Reedholme", TREE, [(GRASS, 0.12), (FLOWER, 0.06)], '''
|  ^^^^^  ^^^^^ .. "ss~~~~~~~~~~~|
|  #####  ##### ..  "s~~~~~~~~~~~|
|  ##n##  ##n## ..  "ss~~~~~~~~~~|
|    .     .    ..   ""ss~~~~~~~~|
| ................... ....."ss~~~|
|  t  ^^^^^^    ..  ..====~~~~~~~|
|     ######   m..m    "ss~~~~~~~|
|     ###A##   .F..    ""ss~~~~~~|
|  t     .     m..m    "ss~~~~~~~|
| ............................ss~|
|  ^^^^^    t   ..   ^^^^^  "s~~~|
|  #####        ..   #####   "s~~|
|  ##n##  ***   ..   ##W##    "ss|
|    .    ***   ..     .    t    |
|   ..........................   |
|xxxxxxxxxxxxx......xxxxxxxxxxxxx|
''')
def build_plan(zone):
    name, tree, cover, plan = TOWNS[zone]
    rows = []
    for y, line in enumerate(plan):
        row = []
        for x, ch in enumerate(line):
            if ch == "t":
                row.append(tree)
            elif ch == " ":
                row.append(ground_cover(zone, x, y, cover))
            else:
                row.append(PLAN_GLYPHS[ch])
        rows.append(bytes(row))
    return name, rows


def ground_cover(zone, x, y, cover):
    r = unit(zone, x, y, 301)
    for glyph, share in cover:
        if r < share:
            return glyph
        r -= share
    return GROUND


def town_file(zone):
    name, rows = build_plan(zone)
    assert len(rows) == TOWN_H and all(len(row) == TOWN_W for row in rows), name
    return b"\n".join([name.encode("ascii")] + rows) + b"\n"
