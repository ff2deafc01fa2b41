// Shared by the combat tests: the game's generator restated, so a test can say
// which numbers a seed gives, and the frames of every present.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "combat/combat.h"
#include "console/grid.h"
#include "support/harness.h"

// state = state * 214013 + 2531011; the number is bits 16-30.
struct Draws {
  explicit Draws(std::uint32_t seed) : state(seed) {}
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 32767u);
  }
  std::vector<int> take(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(next());
    return numbers;
  }
  std::uint32_t state;
};

// The generator's state after `count` draws from `seed`.
inline std::uint32_t stateAfter(std::uint32_t seed, int count) {
  Draws draws(seed);
  draws.take(count);
  return draws.state;
}

inline bool rowIsBlank(int row) { return rowText(row) == std::string(screenWidth, ' '); }

inline bool screenIsBlank() {
  for (int row = 0; row < screenHeight; ++row)
    if (!rowIsBlank(row)) return false;
  return true;
}

class CombatTest : public GameTest {
 protected:
  // The first frame showing `text` at (column, row), or nullptr.
  const CellGrid* frameShowing(int column, int row, std::string_view text) const {
    for (const CellGrid& frame : recorder.frames)
      if (frameText(frame, row, column, static_cast<int>(text.size())) == text) return &frame;
    return nullptr;
  }

  // Every present: the fights pause between messages that a later clear wipes.
  ScreenRecorder recorder{backend, ScreenRecorder::At::present};
};
