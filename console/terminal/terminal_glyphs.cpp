/*
 * Encodes code points as UTF-8 and fills the 256-entry table by passing each code page 437 byte
 * through cp437ToUnicode; lineArt stays false throughout, so these glyphs never ask for the
 * line-drawing set.
 */
#include "console/terminal/terminal_glyphs.h"

#include "console/terminal/cp437.h"

TerminalGlyph utf8Glyph(char32_t value) {
  TerminalGlyph glyph;
  auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  if (value < 0x80) {
    glyph.bytes = {byte(value)};
    glyph.length = 1;
  } else if (value < 0x800) {
    glyph.bytes = {byte(0xC0 | (value >> 6)), byte(0x80 | (value & 0x3F))};
    glyph.length = 2;
  } else if (value < 0x10000) {
    // U+2588 splits into 2, 0x16 and 0x08, giving the bytes E2 96 88.
    glyph.bytes = {byte(0xE0 | (value >> 12)), byte(0x80 | ((value >> 6) & 0x3F)),
                   byte(0x80 | (value & 0x3F))};
    glyph.length = 3;
  } else {
    glyph.bytes = {byte(0xF0 | (value >> 18)), byte(0x80 | ((value >> 12) & 0x3F)),
                   byte(0x80 | ((value >> 6) & 0x3F)), byte(0x80 | (value & 0x3F))};
    glyph.length = 4;
  }
  return glyph;
}

GlyphTable utf8Glyphs() {
  GlyphTable glyphs;
  for (int byte = 0; byte < 256; ++byte)
    glyphs[static_cast<std::size_t>(byte)] =
        utf8Glyph(cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  return glyphs;
}
