// The town screen: the town's map in a double-lined box in the middle of the
// screen, walking inside fixed bounds, and the shop cells.
#include <array>
#include <string>

#include "combat/combat.h"
#include "console/console.h"
#include "world/world.h"

namespace {

constexpr int boxColumn = 24;
constexpr int boxTop = 3;
constexpr int boxBottom = 20;
const std::string boxLine(32, '\xCD');

void drawTownBox() {
  setColor(colour::text);
  printAt(boxColumn, boxTop, "\xC9%s\xBB", boxLine.c_str());
  printAt(26, boxTop, "%s %d", game.town.name.c_str(), game.inTown);
  for (int i = 0; i <= 15; ++i) {
    printAt(boxColumn, boxTop + 1 + i, "\xBA");
    printPlain(game.town.rows[static_cast<std::size_t>(i)]);
    printText("\xBA");
  }
  printAt(boxColumn, boxBottom, "\xC8%s\xBC", boxLine.c_str());
}

void drawTownPass() {
  setColor(colour::text);
  printAt(game.prevX - 1, game.prevY - 1, " ");
  drawTitleBar();
  drawPositionBar("Current City: ", game.town.name, game.posX, game.posY, game.prevX, game.prevY);
  drawTownBox();
  gotoXY(game.posX - 1, game.posY - 1);
  setColor(tableEntry(raceColors, game.race));
  printText("\x02");
  setColor(colour::text);
  hideCursor();
  drawExperienceBar();
}

// The town has fixed bounds: a move that would leave them puts the player on
// the bound and keeps prevX/prevY.
struct TownMove {
  std::int32_t GameState::*axis;  // posX or posY
  int delta;                      // -1 or +1
  int bound;
};

// By StepDirection: north, east, south, west.
constexpr std::array<TownMove, 4> townMoves = {{
    {&GameState::posY, -1, 5},
    {&GameState::posX, +1, 57},
    {&GameState::posY, +1, 20},
    {&GameState::posX, -1, 26},
}};

void walkInTown(StepDirection direction) {
  const TownMove& move = townMoves[static_cast<std::size_t>(direction)];
  if (!stepUnlessAt(game.*move.axis, move.delta, move.bound)) game.*move.axis = move.bound;
}

Screen handleTownKey(KeyCode key) {
  if (const std::optional<Screen> next = handleMapKey(key, walkInTown)) return *next;
  switch (key) {
    case keyEscape:
    case 'Q':
    case 'q': leaveTown(); return Screen::Zone;
    case '?': return Screen::Help;
    case keyF3: return Screen::ShopMenu;
    default: return Screen::None;
  }
}

}  // namespace

Screen townScreen() {
  loadTown();
  for (;;) {
    drawTownPass();
    Screen next = handleTownKey(readKey());
    if (next != Screen::None) return next;
  }
}

void leaveTown() {
  game.posX = game.townEntryX;
  game.posY = game.townEntryY;
  game.inTown = 0;
}
