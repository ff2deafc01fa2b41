#include "console/terminal/key_decoding.h"

#include "console/keys.h"
#include "console/terminal/cp437.h"
#include "console/terminal/curses_wide.h"

namespace {

struct KeyCodeBytes {
  int keyCode;  // curses key code
  KeyBytes bytes;
};

constexpr KeyBytes single(KeyCode key) { return {{static_cast<std::uint8_t>(key), 0}, 1}; }
constexpr KeyBytes bytesOf(ExtendedKey key) { return {{key.prefix, key.code}, 2}; }
constexpr KeyBytes function(int number) { return bytesOf(extended::function(number)); }

constexpr KeyCodeBytes keyCodeTable[] = {
    {KEY_F(1), function(1)},
    {KEY_F(2), function(2)},
    {KEY_F(3), function(3)},
    {KEY_F(4), function(4)},
    {KEY_F(5), function(5)},
    {KEY_F(6), function(6)},
    {KEY_F(7), function(7)},
    {KEY_F(8), function(8)},
    {KEY_F(9), function(9)},
    {KEY_F(10), function(10)},
    {KEY_F(11), function(11)},
    {KEY_F(12), function(12)},
    {KEY_UP, bytesOf(extended::up)},
    {KEY_LEFT, bytesOf(extended::left)},
    {KEY_RIGHT, bytesOf(extended::right)},
    {KEY_DOWN, bytesOf(extended::down)},
    {KEY_HOME, bytesOf(extended::home)},
    {KEY_END, bytesOf(extended::end)},
    {KEY_PPAGE, bytesOf(extended::pageUp)},
    {KEY_NPAGE, bytesOf(extended::pageDown)},
    {KEY_IC, bytesOf(extended::insert)},
    {KEY_DC, bytesOf(extended::del)},
    // The corners of the keypad in application mode.
    {KEY_A1, bytesOf(extended::home)},
    {KEY_A3, bytesOf(extended::pageUp)},
    {KEY_C1, bytesOf(extended::end)},
    {KEY_C3, bytesOf(extended::pageDown)},
    {KEY_ENTER, single(keyEnter)},
    {KEY_BACKSPACE, single(keyBackspace)},
};

KeyBytes decodeKeyCode(std::uint32_t code) {
  for (const KeyCodeBytes& entry : keyCodeTable)
    if (static_cast<std::uint32_t>(entry.keyCode) == code) return entry.bytes;
  return {};
}

KeyBytes decodeCharacter(std::uint32_t character) {
  if (character == '\r' || character == '\n') return single(keyEnter);
  if (character == keyRubout) return single(keyBackspace);
  if (character == 0) return {};  // it would read as the prefix of an extended key
  if (character < 0x80) return single(static_cast<std::uint8_t>(character));
  std::optional<std::uint8_t> byte = cp437FromUnicode(character);
  if (!byte || isKeyPrefix(*byte)) return {};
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
    {U"[A", bytesOf(extended::up)},
    {U"[B", bytesOf(extended::down)},
    {U"[C", bytesOf(extended::right)},
    {U"[D", bytesOf(extended::left)},
    {U"OA", bytesOf(extended::up)},
    {U"OB", bytesOf(extended::down)},
    {U"OC", bytesOf(extended::right)},
    {U"OD", bytesOf(extended::left)},
    // F1-F4: xterm, vt220, the Linux console.
    {U"OP", function(1)},
    {U"OQ", function(2)},
    {U"OR", function(3)},
    {U"OS", function(4)},
    {U"[11~", function(1)},
    {U"[12~", function(2)},
    {U"[13~", function(3)},
    {U"[14~", function(4)},
    {U"[[A", function(1)},
    {U"[[B", function(2)},
    {U"[[C", function(3)},
    {U"[[D", function(4)},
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
    return timedOut ? EscapeDecoding{EscapeOutcome::key, single(keyEscape)} : EscapeDecoding{};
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
