// Selling: the equipped item of the shop's kind for half its tier's price; the
// item leaves the game.
#include "console/console.h"
#include "items/items.h"

void showSellScreen() {
  drawMenuFrame(" Shop Screen: Sell", game.zone.name);
  gotoXY(1, 3);
  printText(" You currently have ");
  printText("%s equipped.", shopName(game.shopKind, equippedTier()));
  gotoXY(1, 6);
  // Leaves before the question is asked, so the confirmation is offered only when the place holds
  // something.
  if (shopPlace() == 0) {
    printLogged(" You don't have anything to sell!");
    waitKey();
    return;
  }
  printText(" Do you wish to sell this item?");
  if (readKeyUpper() == 'Y') sellEquippedItem();
  clearScreen();
}

void sellEquippedItem() {
  std::int32_t& place = shopPlace();
  gotoXY(1, 9);
  if (place == 0) {
    printLogged(game.shopKind == shopWeapon ? " You don't have a weapon to sell."
                                            : " You don't have any armor to sell.");
    waitKey();
    return;
  }
  // The tier has to be read before the place is cleared, because equippedTier looks at that same
  // place and would then give 0. A Battle Axe, index 8, is tier 8 - 6 + 1 = 3 and brings 150 gold.
  const int tier = equippedTier();
  printLogged(formatText(" You sell your %s for %d gold coins.", shopName(game.shopKind, tier),
                         tier * shopSaleValuePerTier));
  game.gold = saturatingAdd(game.gold, tier * shopSaleValuePerTier);
  place = 0;
  waitKey();
}
