// The town screen: the town's map in a double-lined box in the middle of the
// screen, walking inside fixed bounds, and the shop cells.
#include <string>

#include "combat/combat.h"
#include "console/console.h"
#include "world/world.h"

namespace {

// Box edges in console cells counted from 0. The map inside starts at column 25, row 4, which is
// position (26, 5), and its 32 columns and 16 rows end at (57, 20), matching the walking bounds.
constexpr int boxColumn = 24;
constexpr int boxTop = 3;
constexpr int boxBottom = 20;
const std::string boxLine(32, '\xCD');

void drawTownBox() {
  setColor(15);
  gotoXY(boxColumn, boxTop);
  printText("\xC9%s\xBB", boxLine.c_str());
  // The name is written over the top border, so it has to follow it.
  gotoXY(26, boxTop);
  printText("%s %d", game.town.name.c_str(), game.inTown);
  for (int i = 0; i <= 15; ++i) {
    gotoXY(boxColumn, boxTop + 1 + i);
    printText("\xBA");
    // The right wall is printed straight after the row, so a row needs 32 characters for the wall
    // to line up.
    printPlain(game.town.rows[static_cast<std::size_t>(i)]);
    printText("\xBA");
  }
  gotoXY(boxColumn, boxBottom);
  printText("\xC8%s\xBC", boxLine.c_str());
}

// The old cell is blanked first and the player drawn after the box, since the map rows would
// otherwise cover the glyph.
void drawTownPass() {
  setColor(15);
  gotoXY(game.prevX - 1, game.prevY - 1);
  printText(" ");
  drawTitleBar();
  drawPositionBar("Current City: ", game.town.name, game.posX, game.posY, game.prevX, game.prevY);
  drawTownBox();
  gotoXY(game.posX - 1, game.posY - 1);
  setColor(tableEntry(raceColors, game.race));
  printText("\x02");
  setColor(15);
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

constexpr TownMove north{&GameState::posY, -1, 5};
constexpr TownMove south{&GameState::posY, +1, 20};
constexpr TownMove west{&GameState::posX, -1, 26};
constexpr TownMove east{&GameState::posX, +1, 57};

void walkInTown(const TownMove& move) {
  std::int32_t& coordinate = game.*move.axis;
  // From x = 56, east gives 57; at 57 it stays there, and the caller still runs afterStep.
  if (move.delta < 0 ? coordinate > move.bound : coordinate < move.bound) {
    game.prevX = game.posX;
    game.prevY = game.posY;
    coordinate += move.delta;
  } else {
    coordinate = move.bound;
  }
}

Screen handleTownKey(KeyCode key) {
  switch (key) {
    case keyEscape:
    case 'Q':
    // leaveTown must run before Screen::Zone is returned, because checkTownTile takes that result
    // as a finished visit. Other screens are returned with inTown still 1.
    case 'q': leaveTown(); return Screen::Zone;
    case '?': return Screen::Help;
    case 'W':
    case 'w':
    case keyUp: walkInTown(north); return afterStep();
    case 'S':
    case 's':
    case keyDown: walkInTown(south); return afterStep();
    case 'A':
    case 'a':
    case keyLeft: walkInTown(west); return afterStep();
    case 'D':
    case 'd':
    case keyRight: walkInTown(east); return afterStep();
    case 'C':
    case 'c': return Screen::CharacterInfo;
    case 'E':
    case 'e': return Screen::Equipment;
    case 'I':
    case 'i': return Screen::Inventory;
    case 'U':
    case 'u': return Screen::Potion;
    case keyF3: return Screen::ShopMenu;
    default: return Screen::None;
  }
}

}  // namespace

Screen townScreen() {
  // The town is read once per visit and the screen is not cleared, so the zone stays visible
  // around the box.
  loadTown();
  for (;;) {
    drawTownPass();
    Screen next = handleTownKey(readKey());
    if (next != Screen::None) return next;
  }
}

// Relies on the entry position stored by checkTownTile; prevX and prevY keep their values from the
// town.
void leaveTown() {
  game.posX = game.townEntryX;
  game.posY = game.townEntryY;
  game.inTown = 0;
}
