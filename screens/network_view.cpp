// The network character view: the slot row and the panel of the network
// character, both drawn over the map. Nothing fills the record, so the panel
// shows an empty character under whichever slot was chosen.
#include "console/console.h"
#include "screens/number_pick.h"
#include "screens/panel_lines.h"
#include "screens/screens.h"

namespace {

constexpr int panelColumn = 49;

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
  drawNetworkPanel();
  waitKey();
  clearScreen();
  return mapScreen();
}
