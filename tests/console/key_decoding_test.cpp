/*
 * Checks the two ways a key reaches the game as console bytes. decodeKey turns one curses event
 * into no byte, one byte or a prefix and a code. decodeEscape reads what follows an Esc as it
 * arrives and says whether to go on reading, to deliver a key or to drop the sequence. The helpers
 * bring both results into plain vectors, so an expected key is written the same way in both
 * tables.
 */
#include "console/terminal/key_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/curses_wide.h"

namespace {

std::vector<int> bytesOf(KeyEvent event) {
  // Only the first `count` entries belong to the key, so the rest of the fixed array is left out
  // of the comparison.
  KeyBytes decoded = decodeKey(event);
  return std::vector<int>(decoded.bytes.begin(), decoded.bytes.begin() + decoded.count);
}

// Curses key codes and Unicode characters overlap in number, so the flag alone tells an event's
// kind.
KeyEvent keyCode(int code) { return {true, static_cast<std::uint32_t>(code)}; }
KeyEvent typed(char32_t character) { return {false, static_cast<std::uint32_t>(character)}; }

struct KeyCase {
  const char* name;
  KeyEvent event;
  std::vector<int> bytes;
};

}  // namespace

// The bytes are spelled out here: these cases are what pin the codes of
// console/keys.h to the ones key files and players rely on.
TEST(TerminalKeys, KeysBecomeTheConsoleBytes) {
  // F1 to F10 follow a 0 and count up from 59, so F4 is 59 + 3 = 62. F11, F12 and the cursor keys
  // follow a 224. A typed character whose own byte would be 0 or 224 gives nothing, since a reader
  // would take it for the first half of such a pair.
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

namespace {

// Feeds what follows an Esc one byte at a time, as the backend reads it, and
// the Esc delay's timeout once the bytes run out.
struct Fed {
  EscapeOutcome outcome = EscapeOutcome::needMore;
  std::vector<int> bytes;
  std::size_t used = 0;  // bytes read before the outcome was known
};

Fed feedAfterEscape(std::u32string_view input) {
  Fed fed;
  EscapeDecoding decoding;
  // Each call gets everything read so far, not just the new byte. "[A" goes in as "[", which needs
  // more, then as "[A", which is Up with two bytes used. The loop ends only if decodeEscape
  // settles on an outcome once the timeout is reported.
  while (decoding.outcome == EscapeOutcome::needMore) {
    // The timeout comes one step after the last byte and adds nothing to `used`. For a bare Esc it
    // comes on the first step, with `used` still 0.
    const bool timedOut = fed.used == input.size();
    if (!timedOut) ++fed.used;
    decoding = decodeEscape(input.substr(0, fed.used), timedOut);
  }
  fed.outcome = decoding.outcome;
  fed.bytes.assign(decoding.key.bytes.begin(), decoding.key.bytes.begin() + decoding.key.count);
  return fed;
}

}  // namespace

TEST(TerminalKeys, WhatFollowsAnEscIsReadWholeAndKnownKeysAreMapped) {
  constexpr auto key = EscapeOutcome::key;
  constexpr auto dropped = EscapeOutcome::dropped;
  struct Case {
    const char* name;
    std::u32string input;  // after the Esc
    EscapeOutcome outcome;
    std::vector<int> bytes;
    std::size_t used;
  };
  // 41 characters without a final byte. The decoder must give up by itself after 32, the "["
  // included, rather than read for as long as input comes.
  const std::u32string runaway = U"[" + std::u32string(40, U'1');
  // In "[[A" the second "[" must not end the sequence, though it lies in the range of final bytes,
  // or the A would be left over as a typed letter. A known key with a modifier, such as Ctrl-Up,
  // is dropped and not taken for the plain key.
  const Case cases[] = {
      {"bare Esc", U"", key, {27}, 0},
      {"Up, normal cursor mode", U"[A", key, {224, 72}, 2},
      {"Up, application mode", U"OA", key, {224, 72}, 2},
      {"Down", U"[B", key, {224, 80}, 2},
      {"Right", U"OC", key, {224, 77}, 2},
      {"Left", U"[D", key, {224, 75}, 2},
      {"F1, xterm", U"OP", key, {0, 59}, 2},
      {"F1, vt220", U"[11~", key, {0, 59}, 4},
      {"F1, Linux console", U"[[A", key, {0, 59}, 3},
      {"F4, Linux console", U"[[D", key, {0, 62}, 3},
      {"F4, vt220", U"[14~", key, {0, 62}, 4},
      {"a key after the sequence is its own", U"[Aw", key, {224, 72}, 2},
      {"F5, Linux console", U"[[E", dropped, {}, 3},
      {"Ctrl-Up", U"[1;5A", dropped, {}, 5},
      {"paste start", U"[200~", dropped, {}, 5},
      {"a terminal's reply", U"[?1;2c", dropped, {}, 6},
      {"Alt-W", U"w", dropped, {}, 1},
      {"Alt-Esc", U"\x1b", dropped, {}, 1},
      {"Alt-[", U"[", dropped, {}, 1},
      {"Alt-O", U"O", dropped, {}, 1},
      {"cut short", U"[1;", dropped, {}, 3},
      {"a control byte ends it", U"[1\r", dropped, {}, 3},
      {"never ends", runaway, dropped, {}, 32},
  };
  for (const Case& c : cases) {
    const Fed fed = feedAfterEscape(c.input);
    EXPECT_EQ(fed.outcome, c.outcome) << c.name;
    EXPECT_EQ(fed.bytes, c.bytes) << c.name;
    // A count too low would leave the tail of a sequence to be read as typed keys, and one too
    // high would swallow the next key, such as the w in "[Aw".
    EXPECT_EQ(fed.used, c.used) << c.name;
  }
}
