// Placeholders until the real screens land; each is replaced by its own file.
#include "combat/combat.h"

const std::array<const char*, 9> monsterAdjectives = {"a small", "a large", "a monstrous", "a savage", "a deadly", "a voracious", "an angry", "a rabid", "a chaos"};
const std::array<const char*, 9> monsterNouns = {"ozu", "wolf", "spider", "bunny", "cactaur", "vulture", "metal slime", "bear", "dragon"};
void startEncounter() {}
void runFightScreen() {}
void generateMonster() {}
void runCombatRound(int, int) {}
void rollItemDrop() {}
void checkLevelUp() {}
void drawExperienceBar() {}
Screen showPotionScreen() { return mapScreen(); }
void drinkHealthPotion() {}
void drinkManaPotion() {}
