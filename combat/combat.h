// Combat and progression: encounters, the fight screen and its opponent, the
// combat round, rewards and levels with the experience bar, and potions.
#pragma once

#include <array>
#include <string>

#include "game/game.h"

extern const std::array<const char*, 9> monsterAdjectives;
extern const std::array<const char*, 9> monsterNouns;

// fight_screen.cpp
void startEncounter();
void runFightScreen();
void generateMonster();
// Recomputes the opponent's health share and draws the whole fight screen.
void drawFightScreen();

// combat_round.cpp
void runCombatRound(int adjectiveIndex, int nounIndex);

// epitaph.cpp: who died, where, and by what; and what is kept.
std::string epitaph(const char* adjective, const char* noun);

// rewards.cpp
void rollItemDrop();
void checkLevelUp();
void drawExperienceBar();

// potions.cpp
Screen showPotionScreen();
void drinkHealthPotion();
void drinkManaPotion();
