#include "console/terminal/key_decoding.h"

#include "console/terminal/cp437.h"
#include "console/terminal/curses_wide.h"

namespace {

struct KeyCodeBytes {
  int keyCode;  // curses key code
  KeyBytes bytes;
};

constexpr KeyBytes single(std::uint8_t byte) { return {{byte, 0}, 1}; }
constexpr KeyBytes function(std::uint8_t code) { return {{0, code}, 2}; }
constexpr KeyBytes grey(std::uint8_t code) { return {{224, code}, 2}; }

constexpr KeyCodeBytes keyCodeTable[] = {
    {KEY_F(1), function(59)},
    {KEY_F(2), function(60)},
    {KEY_F(3), function(61)},
    {KEY_F(4), function(62)},
    {KEY_F(5), function(63)},
    {KEY_F(6), function(64)},
    {KEY_F(7), function(65)},
    {KEY_F(8), function(66)},
    {KEY_F(9), function(67)},
    {KEY_F(10), function(68)},
    {KEY_F(11), grey(133)},
    {KEY_F(12), grey(134)},
    {KEY_UP, grey(72)},
    {KEY_LEFT, grey(75)},
    {KEY_RIGHT, grey(77)},
    {KEY_DOWN, grey(80)},
    {KEY_HOME, grey(71)},
    {KEY_END, grey(79)},
    {KEY_PPAGE, grey(73)},
    {KEY_NPAGE, grey(81)},
    {KEY_IC, grey(82)},
    {KEY_DC, grey(83)},
    // The corners of the keypad in application mode.
    {KEY_A1, grey(71)},
    {KEY_A3, grey(73)},
    {KEY_C1, grey(79)},
    {KEY_C3, grey(81)},
    {KEY_ENTER, single(13)},
    {KEY_BACKSPACE, single(8)},
};

KeyBytes decodeKeyCode(std::uint32_t code) {
  for (const KeyCodeBytes& entry : keyCodeTable)
    if (static_cast<std::uint32_t>(entry.keyCode) == code) return entry.bytes;
  return {};
}

KeyBytes decodeCharacter(std::uint32_t character) {
  if (character == '\r' || character == '\n') return single(13);
  if (character == 127) return single(8);
  if (character == 0) return {};  // it would read as the prefix of an extended key
  if (character < 0x80) return single(static_cast<std::uint8_t>(character));
  std::optional<std::uint8_t> byte = cp437FromUnicode(character);
  if (!byte || *byte == 224) return {};
  return single(*byte);
}

}  // namespace

KeyBytes decodeKey(KeyEvent event) {
  return event.isKeyCode ? decodeKeyCode(event.value) : decodeCharacter(event.value);
}

bool endsEscapeSequence(char32_t introducer, char32_t character) {
  if (introducer == 'O') return true;
  return character >= 0x40 && character <= 0x7E;
}
