// What the simplest terminal output would cost: every cell with its colour.
#include <string>

#include "bench/bench.h"
#include "console/terminal/colours.h"
#include "console/terminal/cp437.h"

namespace {

std::size_t utf8Length(char32_t value) {
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  if (value < 0x10000) return 3;
  return 4;
}

// "\e[3Nm" or "\e[9Nm" for a foreground, "\e[4Nm" or "\e[10Nm" for a
// background: the xterm colour escapes of the sixteen console colours.
std::size_t colourBytes(std::uint8_t attribute) {
  const int background = cursesColour(attribute >> 4);
  return 5 + (background < 8 ? 5 : 6);
}

}  // namespace

std::uint64_t gridHash(const CellGrid& cells) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const Cell& cell : cells) {
    hash = (hash ^ cell.ch) * 1099511628211ull;
    hash = (hash ^ cell.attr) * 1099511628211ull;
  }
  return hash;
}

std::uint64_t naiveRepaintBytes(const CellGrid& cells) {
  std::uint64_t bytes = 0;
  for (int row = 0; row < screenHeight; ++row) {
    bytes += std::string("\x1b[" + std::to_string(row + 1) + ";1H").size();
    for (int column = 0; column < screenWidth; ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(row * screenWidth + column)];
      bytes += colourBytes(cell.attr) + utf8Length(cp437ToUnicode(cell.ch));
    }
  }
  return bytes;
}
