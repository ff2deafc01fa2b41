// The network character view: the slot row and the panel of the network
// character, both drawn over the map. Slot n shows the character file
// NET/0n.DAT (NET/10.DAT for 10), read as the save is read; without a good
// file there the panel shows the empty character. The game never writes there.
#include "console/console.h"
#include "items/items.h"
#include "screens/number_pick.h"
#include "screens/panel_lines.h"
#include "screens/screens.h"

namespace {

constexpr int panelColumn = 49;

NetCharacter netCharacterOf(const CharacterRecord& character) {
  NetCharacter net;
  net.netName = character.name;
  net.netRace = character.race;
  net.netClass = character.charClass;
  net.netPet = character.pet;
  net.netLevel = character.level;
  net.netExperience = character.experience;
  net.netGold = character.gold;
  net.netHp = character.hp;
  net.netMp = character.mp;
  net.netAc = itemDef(character.armorItem).ac;
  net.netPosX = character.posX;
  net.netPosY = character.posY;
  return net;
}

NetCharacter readNetCharacter(int slot) {
  const std::string folder = findPathIgnoringCase(".", networkFolder);
  CharacterRecord character;
  if (!readCharacterFile(findPathIgnoringCase(folder, formatText("%02d.DAT", slot)), character))
    return {};
  return netCharacterOf(character);
}

void drawNetworkPanel() {
  const NetCharacter& net = game.net;
  setColor(colour::text);
  drawPanelTop(panelColumn, 3, "Network Character Info");
  drawPanelNameLine(panelColumn, 4, net.netName);

  drawPanelColouredLine(panelColumn, 5, "Race :", tableEntry(raceColors, net.netRace),
                        tableEntry(raceNames, net.netRace), "\xB3");
  printAt(panelColumn, 6,
          "\xB3"
          "Class: %-20s\xB3",
          tableEntry(classNames, net.netClass));
  drawPanelPetLine(panelColumn, 7, net.netPet);
  printAt(panelColumn, 8, "\xB3Level: %-20d\xB3", net.netLevel);
  printAt(panelColumn, 9,
          "\xB3"
          "Exp  : %-20d\xB3",
          net.netExperience);
  printAt(panelColumn, 10, "\xB3Gold : %-20d\xB3", net.netGold);
  drawPanelPointsLine(panelColumn, 11, net.netHp, net.netMp, net.netAc);
  drawPanelPositionLine(panelColumn, 12, net.netPosX, net.netPosY);
  drawPanelNetworkLine(panelColumn, 13, game.netSlot);
  drawPanelBottom(panelColumn, 14);
}

}  // namespace

Screen pickNetworkSlot() {
  setColor(colour::text);
  printAt(7, 10, "[ 1 2 3 4 5 6 7 8 9 0 ]");
  game.netSlot = pickedNumber(readKeyUpper(), game.netSlot);
  return Screen::NetworkCharacter;
}

Screen showNetworkCharacter() {
  game.net = readNetCharacter(game.netSlot);
  drawNetworkPanel();
  waitKey();
  clearScreen();
  return mapScreen();
}
