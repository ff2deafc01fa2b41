// Code page 437 as the terminal shows it: the Unicode glyph of every byte,
// the byte of a typed character, and the stand-ins for terminals that cannot
// draw Unicode (line art from the alternate character set, ASCII otherwise).
#pragma once

#include <cstdint>
#include <optional>

// The glyph of a byte. 0x00 and 0x20 are blank; the other control bytes and
// 0x7F are the code page's pictures (0x02 is the player's ☻).
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte 0x80-0xFF that shows a typed character; none for ASCII and for
// characters the code page lacks.
std::optional<std::uint8_t> cp437FromUnicode(char32_t character);

// The shades ░▒▓ and the blocks █▄▌▐▀: glyphs a bitmap font's overstruck
// bold fills in.
bool isBlockOrShade(std::uint8_t byte);

// A printable ASCII character that stands for the byte's glyph.
char asciiStandIn(std::uint8_t byte);

// Alternate-character-set shapes. The set has no double lines, so double and
// mixed box pieces take the single-line piece of the same shape.
enum class LineArt : std::uint8_t {
  none,
  horizontal,
  vertical,
  upperLeft,
  upperRight,
  lowerLeft,
  lowerRight,
  teeRight,  // ├: a vertical line with a branch to the right
  teeLeft,   // ┤
  teeDown,   // ┬
  teeUp,     // ┴
  cross,
  degree,
  plusMinus,
  lessEqual,
  greaterEqual,
  pi,
  sterling,
  bullet,
  diamond,
  checkerBoard,
};

LineArt lineArtOf(std::uint8_t byte);
