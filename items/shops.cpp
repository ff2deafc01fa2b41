// The shop menu and the armour and weapon shops. A shop deals only in the
// equipment place of its kind, chosen by game.shopKind.
#include "console/console.h"
#include "items/screen_parts.h"

namespace {

struct ShopTexts {
  const char* heading;
  const char* buyLine;
  const char* sellLine;
};

void runShop(int kind, const ShopTexts& texts) {
  // Set before either trade screen opens: shopPlace, equippedTier and the tier names all depend on
  // this kind, which stays set after the shop closes.
  game.shopKind = kind;
  drawMenuFrame(texts.heading, game.zone.name);
  printAt(1, 3, "%s", texts.buyLine);
  printAt(1, 4, "%s", texts.sellLine);
  switch (readKeyUpper()) {
    case 'B': showBuyList(); break;
    case 'S': showSellScreen(); break;
    default: break;
  }
  clearScreen();
  eraseHeading();
}

}  // namespace

// Returns a reference, so a trade that assigns to it changes the equipped item itself. Any kind
// other than the weapon shop, even the starting 0, selects the armour place.
std::int32_t& shopPlace() { return game.shopKind == shopWeapon ? game.weaponItem : game.armorItem; }

// Steel Fullplate, index 5, gives tier 5; an empty place gives 0.
int equippedTier() { return tierOfItem(game.shopKind, shopPlace()); }

Screen showShopMenu() {
  drawMenuFrame(" Shop Screen:", game.zone.name);
  printAt(1, 3, " A for Armor Shop");
  printAt(1, 4, " W for Weapon Shop");
  switch (readKeyUpper()) {
    case 'A': showArmorShop(); break;
    case 'W': showWeaponShop(); break;
    default: break;
  }
  clearScreen();
  eraseHeading();
  return mapScreen();
}

void showArmorShop() {
  runShop(shopArmor, {" Shop Screen: Armor Shop", " B to Buy Armor", " S to Sell Armor"});
}

void showWeaponShop() {
  runShop(shopWeapon, {" Shop Screen: Weapon Shop", " B to Buy Weapons", " S to Sell Weapons"});
}
