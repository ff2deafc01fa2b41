// The zone screen, the game's hub: the map with the player's glyph, name tag
// and pet, walking and zone edges, and the keys that open every other screen.
#include <algorithm>
#include <array>
#include <string>

#include "combat/combat.h"
#include "console/console.h"
#include "world/world.h"

namespace {

constexpr char playerGlyph[] = "\x02";

// Console cell of a 1-based position.
void gotoPosition(int x, int y) { gotoXY(x - 1, y - 1); }

// The name tag may start left of the screen or above it: only the cells that
// lie on the screen are drawn.
void printTagAt(int x, int y, const std::string& text) {
  int column = x - 1;
  int row = y - 1;
  if (row < 0 || row >= screenHeight || column >= screenWidth) return;
  std::size_t skip = column < 0 ? static_cast<std::size_t>(-static_cast<long>(column)) : 0;
  if (skip >= text.size()) return;
  gotoXY(std::max(column, 0), row);
  printPlain(std::string_view(text).substr(skip));
}

void blankOldPosition() {
  setColor(colour::text);
  gotoPosition(game.prevX, game.prevY);
  printText(" ");
  if (game.pet > 0) {
    gotoPosition(game.prevX + 2, game.prevY + 1);
    printText(" ");
  }
  if (game.showName > 0) {
    int column = game.posX >= 75 ? game.nameTagX : game.prevX - 2;
    printTagAt(column, game.prevY - 2, std::string(game.name.size(), ' '));
  }
}

void drawZoneRows() {
  setColor(colour::text);
  for (int i = 0; i <= 22; ++i) {
    gotoXY(1, i + 1);
    printPlain(game.zone.rows[static_cast<std::size_t>(i)]);
  }
}

void drawNameTag() {
  game.nameTagX = game.posX >= 76 ? 74 : game.posX - 2;
  int row = game.posY < 4 ? 1 : game.posY - 2;
  setColor(colour::text);
  printTagAt(game.nameTagX, row, game.name);
}

void drawPlayerAndPet() {
  gotoPosition(game.posX, game.posY);
  setColor(tableEntry(raceColors, game.race));
  printText("%s", playerGlyph);
  setColor(colour::text);
  if (game.pet > 0) {
    gotoPosition(game.posX + 2, game.posY + 1);
    printText("%s", tableEntry(petGlyphs, game.pet));
    setColor(colour::text);
  }
}

void drawZonePass() {
  blankOldPosition();
  drawTitleBar();
  drawPositionBar("Current Zone: ", game.zone.name, game.posX, game.posY, game.prevX, game.prevY);
  setColor(colour::text);
  drawZoneRows();
  if (game.showName > 0) drawNameTag();
  drawPlayerAndPet();
  hideCursor();
  drawExperienceBar();
}

void crossInto(std::int32_t neighbour) {
  game.zoneId = neighbour;
  clearScreen();
  loadZone();
}

// A step moves along one axis; at the edge it crosses into the neighbour and
// arrives on the opposite edge, keeping the other coordinate and prevX/prevY.
struct ZoneStep {
  std::int32_t GameState::*axis;       // posX or posY
  int delta;                           // -1 or +1
  int edge;                            // a step from here on crosses
  std::int32_t GameState::*neighbour;  // the zone across that edge
  int arrival;                         // the coordinate after crossing
};

// By StepDirection: north, east, south, west.
constexpr std::array<ZoneStep, 4> zoneSteps = {{
    {&GameState::posY, -1, 2, &GameState::northZone, 24},
    {&GameState::posX, +1, 79, &GameState::eastZone, 2},
    {&GameState::posY, +1, 24, &GameState::southZone, 2},
    {&GameState::posX, -1, 2, &GameState::westZone, 79},
}};

void takeStep(StepDirection direction) {
  const ZoneStep& step = zoneSteps[static_cast<std::size_t>(direction)];
  if (!stepUnlessAt(game.*step.axis, step.delta, step.edge)) {
    crossInto(game.*step.neighbour);
    game.*step.axis = step.arrival;
  }
}

// Saves and clears; a save that fails is reported, and the game ends with a
// failure status so that nothing takes it for a saved game.
void quitGame() {
  std::string error;
  bool saved = saveCharacterAndTell(error);
  clearScreen();
  if (!saved) {
    setColor(colour::text);
    printText("The character could not be saved: %s\n\n", error.c_str());
    printText("Press any key to end the game.");
    waitKey();
    clearScreen();
    endProgram(1);
  }
}

Screen handleZoneKey(KeyCode key) {
  if (const std::optional<Screen> next = handleMapKey(key, takeStep)) return *next;
  switch (key) {
    case keyF1: return Screen::Setup;
    case keyF2: startEncounter(); return Screen::None;
    case keyF3: return Screen::ShopMenu;
    case keyF4: rollItemDrop(); return Screen::None;
    case keyEscape:
    case 'Q':
    case 'q': quitGame(); return Screen::Quit;
    case '?': return Screen::Help;
    case 'L':
    case 'l': return Screen::MapLoading;
    case 'N':
    case 'n': return Screen::NetworkCharacter;
    case 'Z':
    case 'z': return Screen::NetworkSlot;
    case keyCtrlP: return Screen::MessageLog;
    default: return Screen::None;
  }
}

}  // namespace

Screen zoneScreen() {
  clearScreen();
  loadZone();
  for (;;) {
    drawZonePass();
    Screen next = handleZoneKey(readKey());
    if (next != Screen::None) return next;
  }
}
