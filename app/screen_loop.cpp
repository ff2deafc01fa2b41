// The one place that knows every screen. Hand-overs come back here, so the
// call depth stays the same however many screens a run passes through.
#include "app/app.h"
#include "combat/combat.h"
#include "items/items.h"
#include "screens/screens.h"
#include "world/world.h"

Screen runScreen(Screen screen) {
  switch (screen) {
    case Screen::Zone: return zoneScreen();
    case Screen::Town: return townScreen();
    case Screen::Setup: return showSetupScreen();
    case Screen::ShopMenu: return showShopMenu();
    case Screen::Help: return showHelpScreen();
    case Screen::CharacterInfo: return showCharacterInfo();
    case Screen::Equipment: return showEquipmentScreen();
    case Screen::Inventory: return showInventoryScreen();
    case Screen::MapLoading: return mapLoadingScreen();
    case Screen::NetworkCharacter: return showNetworkCharacter();
    case Screen::NetworkSlot: return pickNetworkSlot();
    case Screen::Potion: return showPotionScreen();
    case Screen::MessageLog: return showMessageLog();
    case Screen::None: return Screen::Zone;
    case Screen::Quit: return Screen::Quit;
  }
  return Screen::Zone;
}

void runScreens(Screen first) {
  for (Screen screen = first; screen != Screen::Quit;) screen = runScreen(screen);
}

int runGame(std::uint32_t seed) {
  prepareGameEnd();
  startUp(seed);
  noteCharacterMade();
  runScreens(Screen::Zone);
  return 0;
}
