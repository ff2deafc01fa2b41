// The character sheet, drawn over the map without clearing it.
#include <cstdint>

#include "console/console.h"
#include "items/items.h"
#include "screens/panel_lines.h"
#include "screens/screens.h"

namespace {

constexpr int panelColumn = 4;

void drawCharacterPanel() {
  setColor(colour::text);
  drawPanelTop(panelColumn, 3, "Character Info");
  drawPanelNameLine(panelColumn, 4, game.name);

  // The race line alone ends one cell further, with a blank.
  drawPanelColouredLine(panelColumn, 5, "Race :", tableEntry(raceColors, game.race),
                        tableEntry(raceNames, game.race), "\xB3 ");
  drawPanelColouredLine(panelColumn, 6, "Class:", tableEntry(classColors, game.charClass),
                        tableEntry(classNames, game.charClass), "\xB3");
  drawPanelPetLine(panelColumn, 7, game.pet);
  printAt(panelColumn, 8, "\xB3Level: %-20d\xB3", game.level);
  // 64-bit so that no level a test or a file could hold overflows the product.
  const long long nextLevelAt = static_cast<long long>(xpPerLevel) * game.level;
  printAt(panelColumn, 9,
          "\xB3"
          "Exp  : %-5d ",
          game.experience);
  printText(" To Lvl: %-5lld\xB3", nextLevelAt);
  printAt(panelColumn, 10, "\xB3Gold : %-20d\xB3", game.gold);
  drawPanelPointsLine(panelColumn, 11, game.hp, game.mp, itemDef(game.armorItem).ac);
  drawPanelPositionLine(panelColumn, 12, game.posX, game.posY);
  drawPanelNetworkLine(panelColumn, 13, game.networkId);
  printAt(panelColumn, 14, "\xB3Str  : %-3d                 \xB3", game.strength);
  printAt(panelColumn, 15,
          "\xB3"
          "Agi  : %-3d                 \xB3",
          game.agility);
  printAt(panelColumn, 16, "\xB3Sta  : %-3d                 \xB3", game.stamina);
  printAt(panelColumn, 17, "\xB3Int  : %-3d                 \xB3", game.intellect);
  printAt(panelColumn, 18, "\xB3Spi  : %-3d                 \xB3", game.spirit);
  drawPanelBottom(panelColumn, 19);
}

}  // namespace

Screen showCharacterInfo() {
  drawCharacterPanel();
  waitKey();
  clearScreen();
  return mapScreen();
}
