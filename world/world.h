// The world: zone and town files, the zone screen (the hub) with the rules
// every step runs, the town screen and the map loading screen.
#pragma once

#include <optional>
#include <string>

#include "console/keys.h"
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

// steps.cpp
enum class StepDirection { north, east, south, west };
// Moves `coordinate` (posX or posY) by `delta` (-1 or +1) while it has not
// reached `limit`, remembering the place left in prevX/prevY; false at the
// limit, where nothing changes.
bool stepUnlessAt(std::int32_t& coordinate, int delta, int limit);
// Every movement key runs this. Returns a hand-over when one of the screens
// it opened (the town) handed over; Screen::None when the step is over.
Screen afterStep();
void regenerate();

// map_keys.cpp: the keys the zone and a town read alike. A movement key (W,
// A, S, D in either case, or a cursor key) takes `step`, then runs afterStep;
// a panel key (C, E, I, U in either case) names its panel. Nothing for any
// other key.
std::optional<Screen> handleMapKey(KeyCode key, void (*step)(StepDirection));

// town_screen.cpp
// Runs the town until the player leaves (Screen::Zone) or a key hands over.
Screen townScreen();
// Back on the zone map at the town's entrance.
void leaveTown();

// map_loading.cpp
Screen mapLoadingScreen();
