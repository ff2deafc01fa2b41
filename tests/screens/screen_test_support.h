// Helpers for the information screens' tests: the boxed lines the panels are
// made of, on the map the panel opens over.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/grid.h"
#include "console/headless.h"
#include "support/map_backdrop.h"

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
