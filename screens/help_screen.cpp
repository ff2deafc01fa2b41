// The help screen: the command keys of the zone screen.
#include "console/console.h"
#include "screens/screens.h"

Screen showHelpScreen() {
  drawMenuFrame(" Help Screen:", game.zone.name);
  setColor(15);
  gotoXY(1, 3);
  printText(" F1 for Setup");
  gotoXY(1, 4);
  printText(" F2 for Fight Test");
  gotoXY(1, 5);
  printText(" F3 for Shop screen");
  gotoXY(1, 6);
  printText(" F4 to drop an item (5%% chance)");
  gotoXY(1, 8);
  printText(" L to load maps");
  gotoXY(1, 9);
  printText(" C for Char Info screen");
  gotoXY(1, 10);
  printText(" E for Equipment screen");
  gotoXY(1, 11);
  printText(" I for Inventory screen");
  gotoXY(1, 12);
  printText(" U for Potion Screen");
  gotoXY(1, 14);
  printText(" N for Network Info Screen");
  gotoXY(1, 15);
  printText(" Z to read net file");
  waitKey();
  clearScreen();
  eraseHeading();
  return mapScreen();
}
