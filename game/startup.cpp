// Start-up up to the zone screen, and the logo screen drawn from kelvaran.lgo.
#include "console/console.h"
#include "game/game.h"
#include "game/text_file.h"

namespace {
constexpr const char* logoFileName = "kelvaran.lgo";
constexpr std::size_t logoLineLength = 79;
}  // namespace

void loadLogo() {
  std::string path = findPathIgnoringCase(".", logoFileName);
  LineReader reader;
  if (!reader.open(path)) {
    printLine("");
    printLine("***** Error Opening KELVARAN.LGO *****");
    waitKey();
  }
  // After a failed open each read gives empty text, so the logo is blank and start-up goes on. A
  // line over 79 characters is cut and ends the reading, which leaves the remaining lines empty.
  for (auto& line : game.logoLines) line = reader.next(logoLineLength);
}

void showLogoScreen() {
  loadLogo();
  clearScreen();
  setColor(9);
  for (int i = 0; i < 25; ++i) {
    gotoXY(1, i + 1);
    printPlain(game.logoLines[static_cast<std::size_t>(i)]);
  }
  gotoXY(1, 26);
  setColor(colour::text);
  printText("%s", "                           Press any key to continue");
  hideCursor();
  waitKey();
  clearScreen();
}

void startUp(std::uint32_t seed) {
  setConsoleTitle("Brindlewick Annals");
  game.posY = 13;
  game.prevY = 13;
  game.posX = 40;
  game.prevX = 40;
  game.netSlot = 2;
  game.shopKind = 0;
  game.zoneId = 2;
  seedRandom(seed);
  clearScreen();
  showLogoScreen();
  obtainCharacter();
  // Must follow obtainCharacter: a zone read from the character file replaces whatever zoneId
  // holds by now, while 0 leaves it as it is.
  if (game.savedZone != 0) game.zoneId = game.savedZone;
}
