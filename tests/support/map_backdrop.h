// A zone map standing on screen before a panel or an item screen opens, so a
// test can tell the cells a screen drew from the ones it left alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/grid.h"
#include "console/headless.h"

constexpr std::uint8_t mapChar = '.';
constexpr std::uint8_t mapAttr = 2;

// Every cell a dark green dot, and the pen left in the map's colour, so a
// screen that draws or clears without choosing its colour shows it.
inline void fillScreenWithMap() {
  for (int row = 0; row < screenHeight; ++row)
    for (int column = 0; column < screenWidth; ++column)
      cellAt(column, row) = Cell{mapChar, mapAttr};
  setColor(mapAttr);
}

// The cells a screen is expected to draw on one row: columns first to last.
struct DrawnSpan {
  int row, first, last;
};

// Every cell outside `drawn` still shows the map.
inline void expectMapKeptOutside(const std::vector<DrawnSpan>& drawn) {
  for (int row = 0; row < screenHeight; ++row)
    for (int column = 0; column < screenWidth; ++column) {
      bool inside = false;
      for (const DrawnSpan& span : drawn)
        inside = inside || (span.row == row && column >= span.first && column <= span.last);
      if (inside) continue;
      ASSERT_EQ(charAt(column, row), mapChar) << "cell (" << column << ", " << row << ")\n"
                                              << screenDump();
      ASSERT_EQ(attrAt(column, row), mapAttr) << "cell (" << column << ", " << row << ")";
    }
}
