#include <memory>

#include "game/game.h"

GameState game;

void setNewCharacterDefaults() {
  game.hp = 50;
  game.maxHp = 50;
  game.mp = 25;
  game.maxMp = 25;
  game.lastArmorAc = 0;
  game.experience = 0;
  game.level = 1;
  game.strength = game.agility = game.stamina = game.intellect = game.spirit = 16;
  game.lastHitDamage = 0;
  game.reserved = 0;
  game.pet = 1;
  game.showName = 1;
  game.armorItem = 2;
  game.weaponItem = 6;
  game.gold = 50;
  game.healthPotions = 0;
  game.manaPotions = 0;
  game.posX = 40;
  game.posY = 13;
  game.networkId = 1;
  game.zoneId = 1;
}

// Built afresh in place rather than assigned from a temporary: g++ 12 at -O3
// wrongly reports the temporary's strings as maybe uninitialised.
void resetGameState() {
  std::destroy_at(&game);
  std::construct_at(&game);
}
