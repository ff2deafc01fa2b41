// Helpers for the information screens' tests: a map drawn before a panel, and
// the boxed lines the panels are made of.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/grid.h"
#include "console/headless.h"

// The cells a screen is expected to draw on one row: columns first to last.
struct DrawnSpan {
  int row, first, last;
};

constexpr std::uint8_t mapChar = '.';
constexpr std::uint8_t mapAttr = 2;

// Stands in for a zone map on screen: every cell a dark green dot.
inline void fillScreenWithMap() {
  for (int row = 0; row < screenHeight; ++row)
    for (int column = 0; column < screenWidth; ++column)
      cellAt(column, row) = Cell{mapChar, mapAttr};
}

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

// A panel line: the vertical border, the text padded to the 27 inner cells, the border.
inline std::string boxed(const std::string& inner) {
  std::string padded = inner;
  if (padded.size() < 27) padded.resize(27, ' ');
  return "\xB3" + padded + "\xB3";
}

inline std::string boxTop(const std::string& title) {
  return "\xDA\xC4" + title + std::string(27 - 1 - title.size(), '\xC4') + "\xBF";
}

inline std::string boxBottom() { return "\xC0" + std::string(27, '\xC4') + "\xD9"; }

// Every cell of `text` written at (column, row) carries `attribute`.
inline void expectAttr(int column, int row, std::size_t length, int attribute) {
  for (std::size_t i = 0; i < length; ++i)
    ASSERT_EQ(attrAt(column + static_cast<int>(i), row), attribute)
        << "cell (" << column + static_cast<int>(i) << ", " << row << ")";
}
