// Console attributes as terminal colours. An attribute is background * 16 +
// foreground, each 4 bits: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
#pragma once

#include <cstdint>

#include "console/grid.h"

enum class ColourDepth { none, eight, sixteen };

// How one cell is drawn: curses colour numbers (red 1, green 2, blue 4, bright
// 8-15) and the video attributes that stand in for missing colours.
struct CellColours {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool reverse = false;
  bool operator==(const CellColours&) const = default;
};

// A console colour (0-15) as a curses colour: red and blue trade places.
constexpr int cursesColour(int consoleColour) {
  return (consoleColour & 0b1010) | ((consoleColour & 1) << 2) | ((consoleColour >> 2) & 1);
}

// With 8 colours a bright foreground is bold and a bright background its dark
// twin; with none, a cell on a non-black background is reverse video.
CellColours cellColours(std::uint8_t attribute, ColourDepth depth);
// The colours a cell is drawn in. Bold stands for a bright colour on 8
// colours; on shades and blocks it would fill them solid, so they go without.
CellColours drawnColours(Cell cell, ColourDepth depth);
