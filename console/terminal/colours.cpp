/*
 * Reduces a cell's attribute to what the terminal can show, trading lost colours for bold and
 * reverse video.
 */
#include "console/terminal/colours.h"

#include "console/terminal/cp437.h"

CellColours cellColours(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  switch (depth) {
    case ColourDepth::sixteen:
      return {cursesColour(foreground), cursesColour(background), false, false};
    case ColourDepth::eight:
      // Attribute 31 is foreground 15 on background 1, which becomes bold 7 on 4; with no colours
      // it is bold and reversed.
      return {cursesColour(foreground & 7), cursesColour(background & 7), (foreground & 8) != 0,
              false};
    case ColourDepth::none: break;
  }
  return {7, 0, (foreground & 8) != 0, background != 0};
}

CellColours drawnColours(Cell cell, ColourDepth depth) {
  CellColours colours = cellColours(cell.attr, depth);
  if (isBlockOrShade(cell.ch)) colours.bold = false;
  return colours;
}
