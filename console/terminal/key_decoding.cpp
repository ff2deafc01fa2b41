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

constexpr KeyBytes f1 = function(59);
constexpr KeyBytes f2 = function(60);
constexpr KeyBytes f3 = function(61);
constexpr KeyBytes f4 = function(62);
constexpr KeyBytes up = grey(72);
constexpr KeyBytes left = grey(75);
constexpr KeyBytes right = grey(77);
constexpr KeyBytes down = grey(80);

constexpr KeyCodeBytes keyCodeTable[] = {
    {KEY_F(1), f1},
    {KEY_F(2), f2},
    {KEY_F(3), f3},
    {KEY_F(4), f4},
    {KEY_F(5), function(63)},
    {KEY_F(6), function(64)},
    {KEY_F(7), function(65)},
    {KEY_F(8), function(66)},
    {KEY_F(9), function(67)},
    {KEY_F(10), function(68)},
    {KEY_F(11), grey(133)},
    {KEY_F(12), grey(134)},
    {KEY_UP, up},
    {KEY_LEFT, left},
    {KEY_RIGHT, right},
    {KEY_DOWN, down},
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

// Sequences that come without the terminal description's help: the cursor
// keys of both cursor modes, and F1-F4 as xterm, vt220 and the Linux console
// send them. Each is written without its leading Esc.
struct SequenceKey {
  std::u32string_view sequence;
  KeyBytes bytes;
};

constexpr SequenceKey sequenceTable[] = {
    // Cursor keys in normal mode, then in application mode.
    {U"[A", up},
    {U"[B", down},
    {U"[C", right},
    {U"[D", left},
    {U"OA", up},
    {U"OB", down},
    {U"OC", right},
    {U"OD", left},
    // F1-F4: xterm, vt220, the Linux console.
    {U"OP", f1},
    {U"OQ", f2},
    {U"OR", f3},
    {U"OS", f4},
    {U"[11~", f1},
    {U"[12~", f2},
    {U"[13~", f3},
    {U"[14~", f4},
    {U"[[A", f1},
    {U"[[B", f2},
    {U"[[C", f3},
    {U"[[D", f4},
};

// A sequence that never ends is dropped once it is this long.
constexpr std::size_t longestSequence = 32;

// The length of the sequence `following` starts with, its introducer
// included, or 0 while its final byte has not come. Parameter (0x30-0x3F) and
// intermediate (0x20-0x2F) bytes go on; a final byte (0x40-0x7E) ends it, and
// so does any other byte, which is dropped with it.
std::size_t sequenceLength(std::u32string_view following) {
  // The Linux console's function keys: Esc '[' '[' and a letter.
  if (following.starts_with(U"[[")) return following.size() >= 3 ? 3 : 0;
  for (std::size_t i = 1; i < following.size(); ++i)
    if (following[i] < 0x20 || following[i] > 0x3F) return i + 1;
  return 0;
}

}  // namespace

KeyBytes decodeKey(KeyEvent event) {
  return event.isKeyCode ? decodeKeyCode(event.value) : decodeCharacter(event.value);
}

EscapeDecoding decodeEscape(std::u32string_view following, bool timedOut) {
  if (following.empty())
    return timedOut ? EscapeDecoding{EscapeOutcome::key, single(27)} : EscapeDecoding{};
  if (following[0] != '[' && following[0] != 'O') return {EscapeOutcome::dropped, {}};
  const std::size_t length = sequenceLength(following);
  if (length == 0) {
    if (timedOut || following.size() >= longestSequence) return {EscapeOutcome::dropped, {}};
    return {};
  }
  const std::u32string_view sequence = following.substr(0, length);
  for (const SequenceKey& entry : sequenceTable)
    if (entry.sequence == sequence) return {EscapeOutcome::key, entry.bytes};
  return {EscapeOutcome::dropped, {}};
}
