// Shared by the soak test and the fuzzers: what must hold at every key read
// of a whole game, and a whole game run on the headless backend with those
// checks. Nothing here needs GoogleTest, so the fuzzers link it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "console/headless.h"
#include "game/screen_id.h"
#include "support/outcome.h"

// Stack allowed below the first key read at any later key read.
constexpr std::size_t maxKeyReadDepth = 64 * 1024;

// The first broken item invariant (armour place, weapon place, slots), or
// empty when all hold.
std::string itemFault();
// itemFault, and a level below 1.
std::string characterFault();

struct CheckedGame {
  Outcome end = Outcome::Returned;
  int exitCode = 0;
  std::string fault;         // what broke, with the key read it broke at
  std::set<Screen> screens;  // every screen the loop ran
};

// Start-up, then the screens one at a time (the steps of runGame), with the
// character and call depth checked at every key read once start-up has a
// character. `abortOnFault` aborts inside the key read that saw the fault, so
// a fuzzer reports the stack of the game code that was waiting.
CheckedGame runCheckedGame(HeadlessBackend& backend, std::uint32_t seed, bool abortOnFault);
