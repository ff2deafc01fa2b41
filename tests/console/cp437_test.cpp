/*
 * Checks the code page tables behind the terminal screen and keyboard: bytes to Unicode glyphs,
 * typed characters back to bytes, and the ASCII and line-art substitutes for glyphs. Whole-range
 * loops hold the general rules, and short tables pin single values. The width check depends on the
 * process locale, which a guard object switches for the length of that one test.
 */
#include "console/terminal/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// Glyph widths as a UTF-8 terminal would measure them.
class Utf8Widths {
 public:
  // A null locale only asks for the current name. It is copied into a string because the next
  // setlocale call may overwrite the buffer it points to. If C.UTF-8 cannot be set, the locale
  // stays as it was and available() is false.
  Utf8Widths() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  }
  ~Utf8Widths() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool available() const { return available_; }

 private:
  std::string previous_;
  bool available_ = false;
};

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

TEST(TerminalCp437, EveryByteHasItsOwnPrintableSingleCellGlyph) {
  Utf8Widths widths;
  ASSERT_TRUE(widths.available());
  std::map<char32_t, int> byteOfGlyph;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // Bytes 0x00 and 0x20 share the blank, so they skip the uniqueness check below, which would
    // otherwise report 0x20 as a repeat.
    if (byte == 0x00 || byte == 0x20) {
      EXPECT_EQ(glyph, U' ') << byte;
      continue;
    }
    EXPECT_FALSE(isControl(glyph)) << byte;
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
    // emplace leaves an existing entry alone, so on a repeat `where` still points to the byte that
    // had the glyph first.
    auto [where, fresh] = byteOfGlyph.emplace(glyph, byte);
    EXPECT_TRUE(fresh) << byte << " repeats the glyph of " << where->second;
  }
}

TEST(TerminalCp437, TheGamesGlyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x01, U'☺'}, {0x02, U'☻'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x82, U'é'}, {0x9D, U'¥'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xBC, U'╝'},
      {0xDA, U'┌'}, {0xDB, U'█'}, {0xE0, U'α'}, {0xE9, U'Θ'}, {0xEC, U'∞'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases)
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(byte)), glyph) << byte;
}

TEST(TerminalCp437, TypedCharactersFindTheirHighByte) {
  for (int byte = 0x80; byte < 256; ++byte)
    EXPECT_EQ(cp437FromUnicode(cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte) << byte;
  // Only bytes from 0x80 up are looked for: U+263B is the glyph of byte 0x02 and is refused all
  // the same, like plain ASCII. The euro sign is not in the code page at all.
  for (char32_t notHigh : {U'a', U' ', U'\x7f', U'☻', U'€'})
    EXPECT_FALSE(cp437FromUnicode(notHigh));
}

TEST(TerminalCp437, StandInsArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    const char standIn = asciiStandIn(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(standIn >= ' ' && standIn <= '~') << byte;
    // The range stops before 0x7F, which is DEL in ASCII and so cannot stand for itself.
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(standIn, byte);
    }
  }
  const std::pair<int, char> cases[] = {{0x00, ' '}, {0x02, '@'}, {0xDB, '#'},
                                        {0xB1, '#'}, {0x82, 'e'}, {0xCD, '='}};
  for (auto [byte, standIn] : cases)
    EXPECT_EQ(asciiStandIn(static_cast<std::uint8_t>(byte)), standIn) << byte;
}

TEST(TerminalCp437, BoxPiecesTakeTheLineArtOfTheirShape) {
  // Single-line piece, then its double and mixed forms.
  const std::pair<LineArt, std::vector<int>> shapes[] = {
      {LineArt::upperLeft, {0xDA, 0xC9, 0xD5, 0xD6}},
      {LineArt::upperRight, {0xBF, 0xBB, 0xB8, 0xB7}},
      {LineArt::lowerLeft, {0xC0, 0xC8, 0xD4, 0xD3}},
      {LineArt::lowerRight, {0xD9, 0xBC, 0xBE, 0xBD}},
      {LineArt::horizontal, {0xC4, 0xCD}},
      {LineArt::vertical, {0xB3, 0xBA}},
      {LineArt::teeRight, {0xC3, 0xCC, 0xC6, 0xC7}},
      {LineArt::teeLeft, {0xB4, 0xB9, 0xB5, 0xB6}},
      {LineArt::teeDown, {0xC2, 0xCB, 0xD1, 0xD2}},
      {LineArt::teeUp, {0xC1, 0xCA, 0xCF, 0xD0}},
      {LineArt::cross, {0xC5, 0xCE, 0xD8, 0xD7}},
  };
  for (const auto& [shape, bytes] : shapes)
    for (int byte : bytes) EXPECT_EQ(lineArtOf(static_cast<std::uint8_t>(byte)), shape) << byte;
  for (int plain : {0x20, 0x41, 0x02, 0xDB, 0xB0, 0x82})
    EXPECT_EQ(lineArtOf(static_cast<std::uint8_t>(plain)), LineArt::none) << plain;
}
