/*
 * Feeds terminal output to ScreenState and checks the rows it keeps, the sequence repaint()
 * produces to rebuild them elsewhere, and the farewell text after the game's screen closes. The
 * tests share one sample, gameOutput, and their expected rows, modes and cursor position come from
 * it, so they change together. Escape sequences count rows from 1 and rowText() from 0: text
 * placed at "3;5" is found in row 2, after four spaces.
 */
#include <gtest/gtest.h>

#include "serve/games/games.h"

namespace {

constexpr int rows = 25;
constexpr int columns = 80;

// rowText() pads a row with spaces to the full width, which would clutter the comparisons.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a game's curses output looks like: the alternate screen, positioned
// text in colours and line art, application key modes, a hidden cursor.
const std::string gameOutput =
    "before the game\r\n"
    "\x1b[?1049h\x1b[?1h\x1b=\x1b[H\x1b[2J"
    "\x1b[1;37;44m Title \x1b[0m\x1b[3;5H\x1b[38;5;208morange\x1b[0m"
    "\x1b[25;75H\x1b[7mlast!\x1b[0m"
    "\x1b[10;1H\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x98\xbb"
    "\x1b[?25l\x1b[12;34H";

TEST(ScreenState, KeepsTheScreenTheGameDrew) {
  ScreenState screen(rows, columns);
  screen.feed(gameOutput);
  EXPECT_EQ(trimmed(screen.rowText(0)), " Title");
  EXPECT_EQ(trimmed(screen.rowText(2)), "    orange");
  EXPECT_EQ(trimmed(screen.rowText(9)), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x98\xbb");
  // Column 75 leaves 74 blanks before the five characters of "last!", and one blank fills the row
  // to 80.
  EXPECT_EQ(screen.rowText(24), std::string(74, ' ') + "last! ");
  EXPECT_EQ(trimmed(screen.rowText(1)), "") << "the normal screen's text is not shown";
}

TEST(ScreenState, ARepaintRebuildsTheSameScreenOnATerminalThatShowedAnything) {
  ScreenState game(rows, columns);
  game.feed(gameOutput);
  const std::string repaint = game.repaint();

  ScreenState viewer(rows, columns);
  // Leaves the viewer with other colours, stray text and the opposite key modes, so the repaint
  // has to reset these and can't rely on a fresh terminal.
  viewer.feed("\x1b[1;32mleft over\x1b[5;5Hjunk\x1b[?1l\x1b>");
  viewer.feed(repaint);
  for (int row = 0; row < rows; ++row) EXPECT_EQ(viewer.rowText(row), game.rowText(row)) << row;
  // Same colours, attributes, cursor and key modes: its own repaint is identical.
  EXPECT_EQ(viewer.repaint(), repaint);
  EXPECT_NE(repaint.find("\x1b[0;1;37;44m"), std::string::npos) << "bold white on blue";
  EXPECT_NE(repaint.find("38;5;208"), std::string::npos) << "a 256-colour index";
  EXPECT_NE(repaint.find("\x1b[?1h"), std::string::npos) << "application cursor keys";
  EXPECT_NE(repaint.find("\x1b="), std::string::npos) << "application keypad";
  // The last 14 bytes are 8 for the cursor position and 6 for hiding it. The position must follow
  // the drawing, since drawing moves the cursor.
  EXPECT_EQ(repaint.substr(repaint.size() - 14), "\x1b[12;34H\x1b[?25l");
}

TEST(ScreenState, KeyModesAndCursorFollowTheLatestOutput) {
  ScreenState screen(rows, columns);
  screen.feed(gameOutput);
  screen.feed("\x1b[?1l\x1b>\x1b[?25h");
  const std::string repaint = screen.repaint();
  EXPECT_NE(repaint.find("\x1b[?1l"), std::string::npos);
  EXPECT_NE(repaint.find("\x1b>"), std::string::npos);
  EXPECT_EQ(repaint.find("\x1b[?1h"), std::string::npos);
  EXPECT_EQ(repaint.substr(repaint.size() - 6), "\x1b[?25h");
}

TEST(ScreenState, OutputSplitAnywhereGivesTheSameScreen) {
  ScreenState whole(rows, columns);
  whole.feed(gameOutput);
  ScreenState pieces(rows, columns);
  // Single bytes cut through escape sequences and three-byte UTF-8 characters alike, so unfinished
  // ones must be carried over between feeds.
  for (char byte : gameOutput) pieces.feed(std::string_view(&byte, 1));
  EXPECT_EQ(pieces.repaint(), whole.repaint());
}

}  // namespace

TEST(ScreenState, TheNormalScreenComesBackBlankWithOnlyTheFarewellOnIt) {
  // 37 + 70 + 1 = 108 characters: on 80 columns the line wraps into rows of 80 and 28, which
  // farewellText() must join without a line break.
  const std::string longLine = "The last saved character is kept in /" + std::string(70, 'x') + ".";
  const std::string output =
      gameOutput + "\x1b[?1049l\x1b[23;0;0tHere lies Ardan,\r\n" + longLine + "\r\n";
  ScreenState whole(rows, columns);
  whole.feed(output);
  // "before the game" was on the normal screen earlier and must not show up in the farewell.
  EXPECT_EQ(farewellText(whole), "Here lies Ardan,\n" + longLine) << "a wrapped row joined";
  // Split anywhere around the sequence that leaves the game screen.
  const std::size_t leave = output.find("\x1b[?1049l");
  // The leaving sequence is 8 bytes long, so the splits run from 2 bytes before it, through its
  // inside, to 3 bytes into the sequence that follows.
  for (std::size_t split = leave - 2; split < leave + 12; ++split) {
    ScreenState pieces(rows, columns);
    pieces.feed(std::string_view(output).substr(0, split));
    pieces.feed(std::string_view(output).substr(split));
    EXPECT_EQ(farewellText(pieces), farewellText(whole)) << split;
  }
  ScreenState bytes(rows, columns);
  for (char byte : output) bytes.feed(std::string_view(&byte, 1));
  EXPECT_EQ(farewellText(bytes), farewellText(whole));
}
