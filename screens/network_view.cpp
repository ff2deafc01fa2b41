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
  setColor(15);
  gotoXY(panelColumn, 3);
  printText(
      "\xDA\xC4"
      "Network Character Info"
      "\xC4\xC4\xC4\xC4\xBF");
  drawPanelNameLine(panelColumn, 4, net.netName);

  drawPanelColouredLine(panelColumn, 5, "Race :", tableEntry(raceColors, net.netRace),
                        tableEntry(raceNames, net.netRace), "\xB3");
  gotoXY(panelColumn, 6);
  printText(
      "\xB3"
      "Class: %-20s"
      "\xB3",
      tableEntry(classNames, net.netClass));
  drawPanelPetLine(panelColumn, 7, net.netPet);
  gotoXY(panelColumn, 8);
  printText(
      "\xB3"
      "Level: %-20d"
      "\xB3",
      net.netLevel);
  gotoXY(panelColumn, 9);
  printText(
      "\xB3"
      "Exp  : %-20d"
      "\xB3",
      net.netExperience);
  gotoXY(panelColumn, 10);
  printText(
      "\xB3"
      "Gold : %-20d"
      "\xB3",
      net.netGold);
  drawPanelPointsLine(panelColumn, 11, net.netHp, net.netMp, net.netAc);
  drawPanelPositionLine(panelColumn, 12, net.netPosX, net.netPosY);
  drawPanelNetworkLine(panelColumn, 13, game.netSlot);
  drawPanelBottom(panelColumn, 14);
}

}  // namespace

Screen pickNetworkSlot() {
  setColor(15);
  gotoXY(7, 10);
  printText("[ 1 2 3 4 5 6 7 8 9 0 ]");
  game.netSlot = pickedNumber(readKeyUpper(), game.netSlot);
  return Screen::NetworkCharacter;
}

Screen showNetworkCharacter() {
  drawNetworkPanel();
  waitKey();
  clearScreen();
  return mapScreen();
}
