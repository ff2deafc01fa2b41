/*
 * Linear congruential generator; results run 0 to 32767, seed 0 first giving 38.
 */
#include "game/game.h"

void seedRandom(std::uint32_t seed) { game.randomState = seed; }

int randomNumber() {
  game.randomState = game.randomState * 214013u + 2531011u;
  return static_cast<int>((game.randomState >> 16) & 32767u);
}
