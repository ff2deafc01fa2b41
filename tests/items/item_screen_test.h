// Shared fixture for the item screen tests: the grid is recorded at every key
// read, since each screen clears itself before it hands over.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/grid.h"
#include "items/items.h"
#include "support/harness.h"
#include "support/map_backdrop.h"

class ItemScreenTest : public GameTest {
 protected:
  // Puts the grid as it stood at key read `n` (counted from 0) back on the
  // console, so rowText and attrAt read it.
  void showFrame(std::size_t n) {
    ASSERT_LT(n, recorder.size()) << "no key read " << n;
    consoleState().cells = recorder.frames[n];
  }

  // Fills the given slots, leaving every other slot free.
  static void setInventory(std::initializer_list<std::pair<int, int>> slots) {
    game.inventory.fill(0);
    for (auto [slot, index] : slots) game.inventory[static_cast<std::size_t>(slot)] = index;
  }

  // True when every cell from `column` for `length` cells carries `attribute`.
  static bool attrRun(int column, int row, int length, int attribute) {
    for (int x = column; x < column + length; ++x)
      if (attrAt(x, row) != attribute) return false;
    return true;
  }

  ScreenRecorder recorder{backend};
};

inline std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

inline std::string horizontal(std::size_t count) { return std::string(count, '\xC4'); }
