// The help screen: the command keys of the zone screen.
#include "console/console.h"
#include "screens/screens.h"

Screen showHelpScreen() {
  drawMenuFrame(" Help Screen:", game.zone.name);
  setColor(colour::text);
  printAt(1, 3, " F1 for Setup");
  printAt(1, 4, " F2 for Fight Test");
  printAt(1, 5, " F3 for Shop screen");
  // The text goes through printAt as a format, so the percent sign is doubled to show as one.
  printAt(1, 6, " F4 to drop an item (5%% chance)");
  printAt(1, 8, " L to load maps");
  printAt(1, 9, " C for Char Info screen");
  printAt(1, 10, " E for Equipment screen");
  printAt(1, 11, " I for Inventory screen");
  printAt(1, 12, " U for Potion Screen");
  printAt(1, 14, " N for Network Info Screen");
  printAt(1, 15, " Z to read net file");
  // The key only dismisses the screen; it is not looked at, so pressing a listed command here does
  // not run it.
  waitKey();
  clearScreen();
  eraseHeading();
  return mapScreen();
}
