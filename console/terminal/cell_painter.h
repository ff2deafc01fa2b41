// Turns grid cells into curses cells: the glyph a byte shows on this terminal
// and the colour pair of its attribute, made on first use.
#pragma once

#include <array>

#include "console/grid.h"
#include "console/terminal/colours.h"
#include "console/terminal/curses_wide.h"
#include "console/terminal/update_writer.h"

class CellPainter {
 public:
  // Call after curses has started (the line-art glyphs are known only then).
  CellPainter(bool unicode, ColourDepth depth);
  cchar_t paint(Cell cell);
  // The same glyphs as bytes, for the game's own screen update.
  GlyphTable glyphTable() const;

 private:
  int pairFor(const CellColours& colours);

  ColourDepth depth_;
  bool unicode_;
  std::array<wchar_t, 256> glyphs_{};     // the character each byte shows
  std::array<attr_t, 256> glyphAttrs_{};  // A_ALTCHARSET for line art
  std::array<int, 256> pairs_{};          // by foreground * 16 + background; 0 not made
  int nextPair_ = 1;
};
