// The character's progress: item drops, level-ups and the experience bar.
#include "combat/combat.h"
#include "console/console.h"
#include "items/items.h"

void rollItemDrop() {
  // The item is drawn first, whether or not it drops.
  const int item = randomNumber() % 10 + 1;
  if (randomNumber() % 100 >= 10) return;
  const int slot = firstFreeSlot();
  gotoXY(1, 18);
  if (slot < 0) {
    printLogged("An item dropped, but you have no room!");
    pause(2);
    return;
  }
  game.inventory[static_cast<std::size_t>(slot)] = item;
  printLogged("The mob dropped an item!");
  pause(1);
  gotoXY(1, 19);
  printText("You received a: ");
  setColor(itemColor(item));
  printText("%s ", itemName(item));
  setColor(15);
  logMessage(formatText("You received a: %s", itemName(item)));
  pause(2);
}

// One level at most per call: the thresholds are totals, so experience far
// above the next one is worked off a won fight at a time.
void checkLevelUp() {
  if (std::int64_t{game.experience} < std::int64_t{xpPerLevel} * game.level) return;
  gotoXY(1, 20);
  printLogged("You gain a level!");
  game.level = saturatingAdd(game.level, 1);
  game.levelHpGain = randomNumber() % 5 + 10;
  game.levelMpGain = randomNumber() % 5 + 10;
  for (std::int32_t* attribute :
       {&game.strength, &game.stamina, &game.agility, &game.intellect, &game.spirit})
    *attribute = saturatingAdd(*attribute, 1);
  game.maxHp = saturatingAdd(game.maxHp, game.levelHpGain);
  game.maxMp = saturatingAdd(game.maxMp, game.levelMpGain);
  pause(1);
  gotoXY(1, 21);
  printLogged(formatText("You gain %d hp!", game.levelHpGain));
  pause(1);
  gotoXY(1, 22);
  printLogged(formatText("You gain %d mp!", game.levelMpGain));
  pause(1);
  gotoXY(1, 23);
  printLogged("Your stats increase!");
  pause(2);
}

namespace {

// Percent of the current level's span gained so far.
double experienceShare() {
  if (game.level == 1) return static_cast<double>(game.experience) / xpPerLevel * 100;
  const float span = static_cast<float>(xpPerLevel);
  const float missing = static_cast<float>(std::int64_t{xpPerLevel} * game.level - game.experience);
  return (static_cast<double>(span) - static_cast<double>(missing)) / static_cast<double>(span) *
         100;
}

constexpr int experienceBarWidth = 78;

}  // namespace

void drawExperienceBar() {
  if (game.experience != 0) game.xpPercent = static_cast<float>(experienceShare());
  gotoXY(1, 23);
  setColor(5);
  if (game.xpPercent >= 100) {
    for (int i = 0; i < experienceBarWidth; ++i) printText("\xDB");
  } else {
    const double x = static_cast<double>(game.xpPercent) * 0.78;
    for (int i = 1; i < x; ++i) printText("\xDB");
  }
  setColor(7);
}
