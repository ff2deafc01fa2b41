// What an xterm sends and shows: the keys' sequences, code page 437 glyphs
// as UTF-8, and colour numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A code point as UTF-8.
std::string utf8Text(char32_t value);

// Keys as an xterm sends them; the cursor keys follow the mode the program set.
enum class TerminalKey { f1, f2, f3, f4, up, down, left, right };
std::string keySequence(TerminalKey key, bool applicationCursorKeys);

// What an xterm shows for a code page 437 byte, as UTF-8 (0x00 is a blank).
std::string cp437Glyph(std::uint8_t byte);
std::string cp437Text(std::string_view bytes);
// The xterm colour number of a console colour: red and blue trade bits.
constexpr int xtermColour(int consoleColour) {
  return (consoleColour & 0b1010) | ((consoleColour & 1) << 2) | ((consoleColour >> 2) & 1);
}
