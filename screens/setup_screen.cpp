// The setup screen: pets, the name tag and the network number. The setting in
// effect is white with its key in brackets, the other choice dark grey.
#include "console/console.h"
#include "screens/number_pick.h"
#include "screens/screens.h"

namespace {

// Only 1 counts as enabled; any other value, including the -1 that the character sheet shows as
// None, draws the disabled choice as the one in effect.
void drawPetLines() {
  if (game.pet == 1) {
    setColor(colour::dim);
    printAt(3, 3, " 1  Disable pets");
    setColor(colour::text);
    printAt(3, 4, "(2) Enable pets");
  } else {
    setColor(colour::text);
    printAt(3, 3, "(1) Disable pets");
    setColor(colour::dim);
    printAt(3, 4, " 2  Enable pets");
  }
}

void drawNameTagLines() {
  if (game.showName == 1) {
    setColor(colour::dim);
    printAt(3, 6, " 3  Disable Names");
    setColor(colour::text);
    printAt(3, 7, "(4) Enable Names");
  } else {
    setColor(colour::text);
    printAt(3, 6, "(3) Disable names");
    setColor(colour::dim);
    printAt(3, 7, " 4  Enable names");
  }
}

void pickNetworkId() {
  setColor(colour::text);
  printAt(7, 12, "1 2 3 4 5 6 7 8 9 0");
  // Key 0 stores 10, and a key that is not a digit leaves the number as it was.
  game.networkId = pickedNumber(readKeyUpper(), game.networkId);
}

}  // namespace

Screen showSetupScreen() {
  drawMenuFrame(" Setup Screen:", game.zone.name);
  drawPetLines();
  drawNameTagLines();
  setColor(colour::text);
  printAt(3, 9, " 5  Set Network ID #");
  printAt(3, 10, "    %d", game.networkId);
  // One key is read per visit, and the screen then closes whether or not it changed a setting.
  // Keys and stored values differ by an offset: 1 and 2 store 0 and 1 for pets, as 3 and 4 do for
  // names.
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
