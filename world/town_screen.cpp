// The town screen: the town's map in a double-lined box in the middle of the
// screen, walking inside fixed bounds, and the shop cells.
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
  setColor(15);
  gotoXY(boxColumn, boxTop);
  printText("\xC9%s\xBB", boxLine.c_str());
  gotoXY(26, boxTop);
  printText("%s %d", game.town.name.c_str(), game.inTown);
  for (int i = 0; i <= 15; ++i) {
    gotoXY(boxColumn, boxTop + 1 + i);
    printText("\xBA");
    printPlain(game.town.rows[static_cast<std::size_t>(i)]);
    printText("\xBA");
  }
  gotoXY(boxColumn, boxBottom);
  printText("\xC8%s\xBC", boxLine.c_str());
}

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

void rememberPosition() {
  game.prevX = game.posX;
  game.prevY = game.posY;
}

// A move stopped at a bound puts the player on the bound and keeps prevX/prevY.
void moveNorth() {
  if (game.posY > 5) {
    rememberPosition();
    --game.posY;
  } else {
    game.posY = 5;
  }
}

void moveSouth() {
  if (game.posY < 20) {
    rememberPosition();
    ++game.posY;
  } else {
    game.posY = 20;
  }
}

void moveWest() {
  if (game.posX >= 27) {
    rememberPosition();
    --game.posX;
  } else {
    game.posX = 26;
  }
}

void moveEast() {
  if (game.posX < 57) {
    rememberPosition();
    ++game.posX;
  } else {
    game.posX = 57;
  }
}

void leaveTown() {
  game.posX = game.townEntryX;
  game.posY = game.townEntryY;
  game.inTown = 0;
}

Screen handleTownKey(KeyCode key) {
  switch (key) {
    case keyEscape: case 'Q': case 'q': leaveTown(); return Screen::Zone;
    case '?': return Screen::Help;
    case 'W': case 'w': case keyUp: moveNorth(); return afterStep();
    case 'S': case 's': case keyDown: moveSouth(); return afterStep();
    case 'A': case 'a': case keyLeft: moveWest(); return afterStep();
    case 'D': case 'd': case keyRight: moveEast(); return afterStep();
    case 'C': case 'c': return Screen::CharacterInfo;
    case 'E': case 'e': return Screen::Equipment;
    case 'I': case 'i': return Screen::Inventory;
    case 'U': case 'u': return Screen::Potion;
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
