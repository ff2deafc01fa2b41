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

// `what` names the potion's kind in the message: "health" or "mana".
void drinkAndTell(std::int32_t& potions, std::int32_t& value, const char* what) {
  int gain = 0;
  const bool drunk = drinkPotion(potions, value, gain);
  gotoXY(1, 8);
  if (drunk)
    printLogged(formatText(" You gain %d %s back!", gain, what));
  else
    printLogged(formatText(" You don't have any %s potions!", what));
  pause(1);
}

}  // namespace

Screen showPotionScreen() {
  drawMenuFrame(" Potion Screen:", game.zone.name);
  setColor(colour::text);
  printAt(1, 3, " Drink Potion:");
  printAt(1, 5, " (H)ealth Potion");
  printAt(1, 6, " (M)ana Potion");
  const int key = readKeyUpper();
  if (key == 'H') drinkHealthPotion();
  if (key == 'M') drinkManaPotion();
  clearScreen();
  return mapScreen();
}

void drinkHealthPotion() { drinkAndTell(game.healthPotions, game.hp, "health"); }

void drinkManaPotion() { drinkAndTell(game.manaPotions, game.mp, "mana"); }
