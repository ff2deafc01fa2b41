// The map loading screen: a jump to any of the zones 1 to 10 by its letter.
// The zone screen it hands over to loads the chosen zone at the same position.
#include <array>

#include "console/console.h"
#include "world/world.h"

namespace {

// Letter A names zone 1, B zone 2, ... J zone 10. These names belong to this
// list only; elsewhere a zone shows the first line of its file.
constexpr std::array<const char*, 10> zoneListLines = {
    " A - The Saltmar",        " B - Gloamfen",   " C - Amberly Reach", " D - Cindermoor Fens",
    " E - Kesselry Uplands",   " F - Frostmeere", " G - The Redwaste",  " H - Ashen Blightmarches",
    " I - Wendmoor Lowridges", " J - Greywilders"};

}  // namespace

Screen mapLoadingScreen() {
  clearScreen();
  drawTitleBar();
  drawHeading(" Map Loading Screen:");
  setColor(colour::text);
  for (std::size_t i = 0; i < zoneListLines.size(); ++i) {
    printAt(3, 3 + static_cast<int>(i), "%s", zoneListLines[i]);
  }
  drawZoneStatusBar(game.zone.name);
  // Any key but a letter of the list leaves the empty zone.
  game.zoneId = 0;
  const int key = readKeyUpper();
  if (key >= 'A' && key <= 'J') game.zoneId = key - 64;
  eraseHeading();
  return Screen::Zone;
}
