/*
 * Builds the byte strings that tests compare with terminal traffic. A code page 437 byte is looked
 * up in the table for its code point, which utf8Text then encodes; cp437Text does this byte by
 * byte and joins the results. keySequence stands apart and depends just on the key and the cursor
 * key mode. No state is kept between calls.
 */
#include "support/xterm_codes.h"

#include <array>

namespace {

// Code page 437 as a text-mode console shows it; 0x00 is a blank.
constexpr std::array<char32_t, 256> cp437 = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

}  // namespace

// Picks the length by range, then puts the high bits in the lead byte and six bits in each byte
// after it. U+2588 (the full block) takes three: 0x2 gives 0xE2, 0x16 gives 0x96 and 0x08 gives
// 0x88. The value is not checked, so callers must pass a valid code point.
std::string utf8Text(char32_t value) {
  std::string text;
  if (value < 0x80) {
    text.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (value >> 6)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (value >> 12)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (value >> 18)));
    text.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
  return text;
}

std::string keySequence(TerminalKey key, bool applicationCursorKeys) {
  // Up is ESC [ A normally and ESC O A in application mode; F1 to F4 ignore the mode.
  const std::string cursorIntroducer = applicationCursorKeys ? "\x1bO" : "\x1b[";
  switch (key) {
    case TerminalKey::f1: return "\x1bOP";
    case TerminalKey::f2: return "\x1bOQ";
    case TerminalKey::f3: return "\x1bOR";
    case TerminalKey::f4: return "\x1bOS";
    case TerminalKey::up: return cursorIntroducer + "A";
    case TerminalKey::down: return cursorIntroducer + "B";
    case TerminalKey::right: return cursorIntroducer + "C";
    case TerminalKey::left: return cursorIntroducer + "D";
  }
  // Reached only if key holds a value outside the enumerators.
  return {};
}

// The table has 256 entries, so no byte value can index past its end.
std::string cp437Glyph(std::uint8_t byte) { return utf8Text(cp437[byte]); }

std::string cp437Text(std::string_view bytes) {
  std::string text;
  // Where char is signed, 0xCD arrives as -51; the cast makes it index 205, the double horizontal
  // line.
  for (char value : bytes) text += cp437Glyph(static_cast<std::uint8_t>(value));
  return text;
}
