// The character sheet, drawn over the map without clearing it.
#include <cstdint>

#include "console/console.h"
#include "items/items.h"
#include "screens/panel_lines.h"
#include "screens/screens.h"

namespace {

constexpr int panelColumn = 4;

void drawCharacterPanel() {
  setColor(15);
  gotoXY(panelColumn, 3);
  printText(
      "\xDA\xC4"
      "Character Info"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  drawPanelNameLine(panelColumn, 4, game.name);

  // The race line alone ends one cell further, with a blank.
  drawPanelColouredLine(panelColumn, 5, "Race :", tableEntry(raceColors, game.race),
                        tableEntry(raceNames, game.race), "\xB3 ");
  drawPanelColouredLine(panelColumn, 6, "Class:", tableEntry(classColors, game.charClass),
                        tableEntry(classNames, game.charClass), "\xB3");
  drawPanelPetLine(panelColumn, 7, game.pet);
  gotoXY(panelColumn, 8);
  printText(
      "\xB3"
      "Level: %-20d"
      "\xB3",
      game.level);
  // 64-bit so that no level a test or a file could hold overflows the product.
  const long long nextLevelAt = static_cast<long long>(xpPerLevel) * game.level;
  gotoXY(panelColumn, 9);
  printText(
      "\xB3"
      "Exp  : %-5d ",
      game.experience);
  printText(
      " To Lvl: %-5lld"
      "\xB3",
      nextLevelAt);
  gotoXY(panelColumn, 10);
  printText(
      "\xB3"
      "Gold : %-20d"
      "\xB3",
      game.gold);
  drawPanelPointsLine(panelColumn, 11, game.hp, game.mp, itemDef(game.armorItem).ac);
  drawPanelPositionLine(panelColumn, 12, game.posX, game.posY);
  drawPanelNetworkLine(panelColumn, 13, game.networkId);
  gotoXY(panelColumn, 14);
  printText(
      "\xB3"
      "Str  : %-3d                 "
      "\xB3",
      game.strength);
  gotoXY(panelColumn, 15);
  printText(
      "\xB3"
      "Agi  : %-3d                 "
      "\xB3",
      game.agility);
  gotoXY(panelColumn, 16);
  printText(
      "\xB3"
      "Sta  : %-3d                 "
      "\xB3",
      game.stamina);
  gotoXY(panelColumn, 17);
  printText(
      "\xB3"
      "Int  : %-3d                 "
      "\xB3",
      game.intellect);
  gotoXY(panelColumn, 18);
  printText(
      "\xB3"
      "Spi  : %-3d                 "
      "\xB3",
      game.spirit);
  drawPanelBottom(panelColumn, 19);
}

}  // namespace

Screen showCharacterInfo() {
  drawCharacterPanel();
  waitKey();
  clearScreen();
  return mapScreen();
}
