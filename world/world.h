// The world: zone and town files, the zone screen (the hub) with the rules
// every step runs, the town screen and the map loading screen.
#pragma once

#include <string>

#include "game/game.h"

// zone_files.cpp
extern const char* const zoneFolder;  // "zone"
// The zone's file names ("saltmar.zon", "saltmar.twn"); empty outside 1-14.
std::string zoneFileName(int zoneId);
std::string townFileName(int zoneId);
void loadZone();
void loadTown();
// The parsers behind the loaders, on a file's whole text.
void parseZoneText(const std::string& text, ZoneMap& zone);
void parseTownText(const std::string& text, TownMap& town);
// Decimal conversion of a neighbour line: blanks and tabs, sign, digits.
int convertNeighbourLine(const std::string& line);
// The byte at a cell of a row; a blank past the row's end.
char mapCell(const std::string& row, int cell);

// zone_screen.cpp
Screen zoneScreen();
// Every movement key runs this. Returns a hand-over when one of the screens
// it opened (the town) handed over; Screen::None when the step is over.
Screen afterStep();
void regenerate();
Screen checkTownTile();

// town_screen.cpp
// Runs the town until the player leaves (Screen::Zone) or a key hands over.
Screen townScreen();
// Back on the zone map at the town's entrance.
void leaveTown();
void checkArmorShopTile();
void checkWeaponShopTile();

// map_loading.cpp
Screen mapLoadingScreen();
