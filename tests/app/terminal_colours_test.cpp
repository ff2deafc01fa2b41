// The game's colours in a real terminal: legible with eight colours, and the
// terminal's own colours back once the game has ended.
#include "support/harness.h"
#include "support/pty_session.h"

namespace {

class TerminalColoursTest : public GameTest {
 protected:
  TerminalColoursTest() {
    scratch.copyShippedData();
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile());
  }
};

// With eight colours bright is bold, and a bitmap font's bold fills shades
// and blocks solid: the banner's bright red blocks go without it, the title's
// bright white text keeps it.
TEST_F(TerminalColoursTest, EightColoursDrawBlocksWithoutBoldAndTextWithIt) {
  auto session = startGameInTerminal(scratch.path(), PtyOptions{{}, {"TERM=xterm"}});
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  const TerminalScreen& screen = game.screen();
  EXPECT_TRUE(screen.cell(2, 0).bold) << "the title bar's text";
  EXPECT_EQ(screen.cell(2, 0).foreground, xtermColour(7));

  game.sendKey(TerminalKey::f2);
  ASSERT_TRUE(game.waitUntilSettled(bannerShown)) << screen.dump();
  int blocks = 0;
  for (int row = 6; row <= 17; ++row)
    for (int column = 8; column < 72; ++column) {
      const ScreenCell& cell = screen.cell(column, row);
      if (cell.glyph != U'█') continue;
      ++blocks;
      EXPECT_FALSE(cell.bold) << column << ", " << row;
      EXPECT_EQ(cell.foreground, xtermColour(4)) << column << ", " << row;
    }
  EXPECT_GT(blocks, 100) << screen.dump();
  EXPECT_TRUE(fightToTheEnd(game)) << screen.dump();
}

// The game's screen sits in the middle of a larger window on black, whatever
// the terminal's own background.
TEST_F(TerminalColoursTest, TheMarginsOfALargerWindowAreBlack) {
  auto session = startGameInTerminal(scratch.path(), 100, 30);
  PtySession& game = *session;
  ASSERT_TRUE(game.waitForText("Press any key to continue")) << game.screen().dump();
  game.send("x");
  ASSERT_TRUE(game.waitForText(" Pos: ")) << game.screen().dump();
  const TerminalScreen& screen = game.screen();
  for (auto [column, row] : {std::pair{0, 0}, std::pair{5, 15}, std::pair{99, 29}})
    EXPECT_EQ(screen.cell(column, row).background, 0) << column << ", " << row;
}

// What the shell writes after the game appears in the terminal's own colours.
TEST_F(TerminalColoursTest, TheTerminalsOwnColoursComeBackOnExit) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  game.send("q");
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();

  TerminalScreen after(80, 25);
  after.feed(game.output() + "\u00A4");
  bool found = false;
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      const ScreenCell& cell = after.cell(column, row);
      if (cell.glyph != U'\u00A4') continue;
      found = true;
      EXPECT_EQ(cell.foreground, -1);
      EXPECT_EQ(cell.background, -1);
      EXPECT_FALSE(cell.bold);
    }
  EXPECT_TRUE(found) << after.dump();
}

}  // namespace
