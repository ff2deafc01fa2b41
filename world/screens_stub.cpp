/*
 * Fixed results and empty bodies that let callers link, without touching game state.
 */
#include "world/world.h"
Screen zoneScreen() { return Screen::Quit; }
Screen afterStep() { return Screen::None; }
void regenerate() {}
Screen checkTownTile() { return Screen::None; }
Screen townScreen() { return Screen::Zone; }
void checkArmorShopTile() {}
void checkWeaponShopTile() {}
