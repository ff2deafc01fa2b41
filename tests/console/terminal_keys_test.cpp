/*
 * Checks the console bytes that decodeKey gives for curses key codes and typed characters, and the
 * rule by which endsEscapeSequence finds the end of a sequence from its introducer and the next
 * character. The two are tested apart: the first through small helpers that build events and
 * unpack bytes, the second by direct calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/terminal/curses_wide.h"
#include "console/terminal/key_decoding.h"

namespace {

// Cuts the fixed array down to its `count` valid entries, so a dropped key compares equal to an
// empty list.
std::vector<int> bytesOf(KeyEvent event) {
  KeyBytes decoded = decodeKey(event);
  return std::vector<int>(decoded.bytes.begin(), decoded.bytes.begin() + decoded.count);
}

KeyEvent keyCode(int code) { return {true, static_cast<std::uint32_t>(code)}; }
KeyEvent typed(char32_t character) { return {false, static_cast<std::uint32_t>(character)}; }

struct KeyCase {
  const char* name;
  KeyEvent event;
  std::vector<int> bytes;
};

}  // namespace

TEST(TerminalKeys, KeysBecomeTheConsoleBytes) {
  // Several inputs share one result: Return, line feed and keypad Enter all give 13, while Ctrl-H,
  // DEL and the Backspace key all give 8. Accented letters arrive as Unicode and leave as code
  // page bytes, so U+00E9 becomes 0x82.
  const KeyCase cases[] = {
      {"F1", keyCode(KEY_F(1)), {0, 59}},
      {"F4", keyCode(KEY_F(4)), {0, 62}},
      {"F10", keyCode(KEY_F(10)), {0, 68}},
      {"F11", keyCode(KEY_F(11)), {224, 133}},
      {"F12", keyCode(KEY_F(12)), {224, 134}},
      {"Up", keyCode(KEY_UP), {224, 72}},
      {"Left", keyCode(KEY_LEFT), {224, 75}},
      {"Right", keyCode(KEY_RIGHT), {224, 77}},
      {"Down", keyCode(KEY_DOWN), {224, 80}},
      {"Home", keyCode(KEY_HOME), {224, 71}},
      {"End", keyCode(KEY_END), {224, 79}},
      {"Page Up", keyCode(KEY_PPAGE), {224, 73}},
      {"Page Down", keyCode(KEY_NPAGE), {224, 81}},
      {"Insert", keyCode(KEY_IC), {224, 82}},
      {"Delete", keyCode(KEY_DC), {224, 83}},
      {"keypad Home", keyCode(KEY_A1), {224, 71}},
      {"keypad Enter", keyCode(KEY_ENTER), {13}},
      {"Return", typed('\r'), {13}},
      {"line feed", typed('\n'), {13}},
      {"Backspace key", keyCode(KEY_BACKSPACE), {8}},
      {"Ctrl-H", typed(8), {8}},
      {"DEL", typed(127), {8}},
      {"Esc", typed(27), {27}},
      {"letter", typed('q'), {'q'}},
      {"Tab", typed('\t'), {'\t'}},
      {"e acute", typed(U'é'), {0x82}},
      {"pound sign", typed(U'£'), {0x9C}},
      {"no-break space", typed(U'\u00A0'), {0xFF}},
      {"byte 0 would be a prefix", typed(0), {}},
      {"alpha is byte 224, a prefix", typed(U'α'), {}},
      {"outside the code page", typed(U'日'), {}},
      {"a low glyph is not typed", typed(U'☺'), {}},
      {"C1 control", typed(0x85), {}},
      {"unmapped key code", keyCode(KEY_F(13)), {}},
      {"resize", keyCode(KEY_RESIZE), {}},
  };
  for (const KeyCase& key : cases) EXPECT_EQ(bytesOf(key.event), key.bytes) << key.name;
}

TEST(TerminalKeys, UnknownEscapeSequencesEndAtTheirFinalByte) {
  // Digits, semicolons and spaces are parameters or intermediates after "[", so reading has to go
  // on past them.
  for (char32_t inside : {U'1', U';', U'5', U' '})
    EXPECT_FALSE(endsEscapeSequence('[', inside)) << char(inside);
  for (char32_t final : {U'A', U'~', U'Z', U'u'})
    EXPECT_TRUE(endsEscapeSequence('[', final)) << char(final);
  EXPECT_TRUE(endsEscapeSequence('O', 'P'));
  // After "O" a single character is the whole rest, so even a digit ends the sequence, unlike
  // after "[".
  EXPECT_TRUE(endsEscapeSequence('O', '2'));
}
