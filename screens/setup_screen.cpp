// The setup screen: pets, the name tag and the network number. The setting in
// effect is white with its key in brackets, the other choice dark grey.
#include "console/console.h"
#include "screens/number_pick.h"
#include "screens/screens.h"

namespace {

void drawPetLines() {
  if (game.pet == 1) {
    setColor(8);
    gotoXY(3, 3);
    printText(" 1  Disable pets");
    setColor(15);
    gotoXY(3, 4);
    printText("(2) Enable pets");
  } else {
    setColor(15);
    gotoXY(3, 3);
    printText("(1) Disable pets");
    setColor(8);
    gotoXY(3, 4);
    printText(" 2  Enable pets");
  }
}

void drawNameTagLines() {
  if (game.showName == 1) {
    setColor(8);
    gotoXY(3, 6);
    printText(" 3  Disable Names");
    setColor(15);
    gotoXY(3, 7);
    printText("(4) Enable Names");
  } else {
    setColor(15);
    gotoXY(3, 6);
    printText("(3) Disable names");
    setColor(8);
    gotoXY(3, 7);
    printText(" 4  Enable names");
  }
}

}  // namespace

Screen showSetupScreen() {
  drawMenuFrame(" Setup Screen:", game.zone.name);
  drawPetLines();
  drawNameTagLines();
  setColor(15);
  gotoXY(3, 9);
  printText(" 5  Set Network ID #");
  gotoXY(3, 10);
  printText("    %d", game.networkId);
  switch (readKeyUpper()) {
    case '1': game.pet = 0; break;
    case '2': game.pet = 1; break;
    case '3': game.showName = 0; break;
    case '4': game.showName = 1; break;
    case '5': pickNetworkId(); break;
    default: break;
  }
  clearScreen();
  eraseHeading();
  return Screen::Zone;
}

void pickNetworkId() {
  setColor(15);
  gotoXY(7, 12);
  printText("1 2 3 4 5 6 7 8 9 0");
  game.networkId = pickedNumber(readKeyUpper(), game.networkId);
}
