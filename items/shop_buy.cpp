// Buying: the list of the five tiers, the confirmation and the purchase, which
// trades in the item already in the place.
#include "console/console.h"
#include "items/screen_parts.h"

namespace {

constexpr int shopPricePerTier = 100;  // a tier's price in the buy list

void showShopMessage(const char* text) {
  gotoXY(1, 8);
  printLogged(text);
  waitKey();
}

void showBuyConfirmation() {
  drawMenuFrame(" Shop Screen: Buy Confirmation", game.zone.name);
  printAt(1, 3, " You have chosen a ");
  printText("%s?", shopName(game.shopKind, game.shopChoice));
  printAt(1, 6, " Are you sure you want to buy this item? ");
  if (readKeyUpper() == 'Y') buyChosenItem();
  clearScreen();
}

}  // namespace

void showBuyList() {
  drawMenuFrame(" Shop Screen: Buy", game.zone.name);
  printAt(1, 3, "You currently have ");
  printText("%s equipped.", shopName(game.shopKind, equippedTier()));
  printAt(1, 4, "And %d gold coins.", game.gold);
  gotoXY(1, 5);
  for (int tier = 1; tier <= highestShopTier; ++tier) {
    printText("%d %-20s  Cost: %d\r\n", tier, shopName(game.shopKind, tier),
              tier * shopPricePerTier);
    gotoXY(1, tier + 5);
  }
  // Digits past the last tier name nothing and are ignored like any other key.
  const int key = readKeyUpper();
  if (key >= '0' && key <= '0' + highestShopTier) {
    game.shopChoice = key - '0';
    showBuyConfirmation();
  }
  clearScreen();
}

void buyChosenItem() {
  const int tier = game.shopChoice;
  if (tier < 0 || tier > highestShopTier) return;  // no tier, so no item to hand over
  const int owned = equippedTier();
  const int price = tier * shopPricePerTier;
  std::int32_t& place = shopPlace();
  if (game.gold < price) {
    showShopMessage(" You can't afford that!");
    return;
  }
  if (owned == tier) {
    showShopMessage(" You already own that!!");
    return;
  }
  if (place != 0) {
    gotoXY(1, 8);
    printLogged(" You sell your old item first.");
    game.gold = saturatingAdd(game.gold, owned * shopSaleValuePerTier);
    place = 0;
    waitKey();
  }
  game.gold = saturatingAdd(game.gold, -price);
  place = itemOfTier(game.shopKind, tier);
}
