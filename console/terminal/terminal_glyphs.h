// How code page 437 bytes go out to a terminal: as bytes in its encoding,
// and whether they are meant for its line-drawing set.
#pragma once

#include <array>
#include <cstdint>

struct TerminalGlyph {
  std::array<char, 4> bytes{' '};
  std::uint8_t length = 1;
  bool lineArt = false;
};
using GlyphTable = std::array<TerminalGlyph, 256>;

// A code point as UTF-8.
TerminalGlyph utf8Glyph(char32_t value);
// Every code page 437 byte as its glyph in UTF-8.
GlyphTable utf8Glyphs();
