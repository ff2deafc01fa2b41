// One exchange of blows: the player's attack (left out after a failed
// flight), the opponent's answer, a key, and the test for the player's death.
#include <algorithm>

#include "combat/combat.h"
#include "console/console.h"
#include "items/items.h"

namespace {

void playerAttack(const char* adjective, const char* noun) {
  const ItemDef& weapon = itemDef(game.weaponItem);
  // Every catalogue weapon has Min <= Max; the bound keeps the remainder safe.
  const int span = std::max(1, weapon.max - weapon.min + 1);
  const int damage = std::max(0, randomNumber() % span + weapon.min);
  gotoXY(1, 11);
  if (randomNumber() % 10 < 2) {
    printText("P: %s %s dodges your attack!", adjective, noun);
    game.lastHitDamage = 0;
  } else {
    printText("P: You hit %s %s for %d damage!", adjective, noun, damage);
    game.lastHitDamage = damage;
    game.monsterHp = saturatingAdd(game.monsterHp, -std::int64_t{damage});
  }
  // Also after a dodge: an opponent that starts at 0 hit points dies anyway.
  if (game.monsterHp <= 0) {
    gotoXY(1, 13);
    printLogged(formatText("You land a killing blow on %s %s!", adjective, noun));
    gotoXY(1, 17);
    printLogged("You win the battle!");
    pause(1);
    game.monsterDead = 1;
  }
}

void opponentAttack(const char* adjective, const char* noun) {
  const int roll = randomNumber() % std::max(1, game.monsterLevel + 2);
  const int armor = itemDef(game.armorItem).ac;
  game.lastArmorAc = armor;
  game.monsterDamage = roll;
  game.monsterNetDamage = roll - armor;
  if (game.monsterDead == 1) return;
  gotoXY(1, 12);
  if (randomNumber() % 10 < 2) {
    printText("M: %s %s attacks you, but misses!", adjective, noun);
    game.monsterNetDamage = 0;
  } else if (game.monsterNetDamage >= 1) {
    printText("M: %s %s hits you for %d damage!", adjective, noun, game.monsterNetDamage);
    game.hp = saturatingAdd(game.hp, -std::int64_t{game.monsterNetDamage});
  } else {
    printText("M: %s %s attacks but your armor absorbs the blow!", adjective, noun);
  }
}

}  // namespace

void runCombatRound(int adjectiveIndex, int nounIndex) {
  const char* adjective = tableEntry(monsterAdjectives, adjectiveIndex);
  const char* noun = tableEntry(monsterNouns, nounIndex);
  if (game.fleeFailed != 1) playerAttack(adjective, noun);
  opponentAttack(adjective, noun);
  waitKey();
  if (game.hp <= 0) {
    // Death ends the game where it stands; the character file is not written.
    setFarewell(epitaph(adjective, noun));
    gotoXY(1, 17);
    printText("You are dead!");
    pause(2);
    endProgram(0);
  }
}
