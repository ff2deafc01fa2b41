// The potion screen: one key drinks a health or a mana potion, then the
// screen hands back to the map. A drink may raise hp or mp above the maximum;
// the next step's regeneration brings it back.
#include "combat/combat.h"
#include "console/console.h"

namespace {

// Drinks one potion from `count` into `value`; false when there is none.
bool drinkPotion(std::int32_t& count, std::int32_t& value, int& gain) {
  if (count < 1) return false;
  count -= 1;
  gain = randomNumber() % 10 + 10;
  value = saturatingAdd(value, gain);
  return true;
}

}  // namespace

Screen showPotionScreen() {
  drawMenuFrame(" Potion Screen:", game.zone.name);
  setColor(15);
  gotoXY(1, 3);
  printText(" Drink Potion:");
  gotoXY(1, 5);
  printText(" (H)ealth Potion");
  gotoXY(1, 6);
  printText(" (M)ana Potion");
  const int key = readKeyUpper();
  if (key == 'H') drinkHealthPotion();
  if (key == 'M') drinkManaPotion();
  clearScreen();
  return mapScreen();
}

void drinkHealthPotion() {
  int gain = 0;
  const bool drunk = drinkPotion(game.healthPotions, game.hp, gain);
  gotoXY(1, 8);
  if (drunk)
    printLogged(formatText(" You gain %d health back!", gain));
  else
    printLogged(" You don't have any health potions!");
  pause(1);
}

void drinkManaPotion() {
  int gain = 0;
  const bool drunk = drinkPotion(game.manaPotions, game.mp, gain);
  gotoXY(1, 8);
  if (drunk)
    printLogged(formatText(" You gain %d mana back!", gain));
  else
    printLogged(" You don't have any mana potions!");
  pause(1);
}
