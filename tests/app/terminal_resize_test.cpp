// The game in a real terminal whose window changes size: too small a window
// shows a notice and holds the game back; large enough again, the game is
// shown as it was.
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/pty_session.h"

namespace {

bool sameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.background == b.background &&
         (a.glyph == U' ' || a.foreground == b.foreground);
}

// The 80x25 picture `expected` stands at (left, top) and the rest is blank.
bool showsAt(const TerminalScreen& screen, const TerminalScreen& expected, int left, int top) {
  for (int row = 0; row < screen.rows(); ++row)
    for (int column = 0; column < screen.columns(); ++column) {
      const int x = column - left;
      const int y = row - top;
      const bool inside = x >= 0 && y >= 0 && x < expected.columns() && y < expected.rows();
      if (inside ? !sameCell(screen.cell(column, row), expected.cell(x, y))
                 : screen.cell(column, row).glyph != U' ')
        return false;
    }
  return true;
}

// The notice's rows as a terminal of the given size shows them.
std::vector<std::string> noticeRows(int columns, int rows) {
  const std::string lines[] = {
      "80x25 needed, this terminal is " + std::to_string(columns) + "x" + std::to_string(rows),
      "Q or Esc leaves the game"};
  std::vector<std::string> shown(static_cast<std::size_t>(rows),
                                 std::string(static_cast<std::size_t>(columns), ' '));
  for (int i = 0; i < 2; ++i) {
    const std::string text = lines[i].substr(0, static_cast<std::size_t>(columns));
    const auto left = static_cast<std::size_t>((columns - static_cast<int>(text.size())) / 2);
    shown[static_cast<std::size_t>(rows / 2 - 1 + i)].replace(left, text.size(), text);
  }
  return shown;
}

constexpr std::string_view notice = "80x25 needed, this terminal is 60x20";

class TerminalResizeTest : public GameTest {
 protected:
  TerminalResizeTest() {
    scratch.copyShippedData();
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile({{19, "1"}}));
  }
};

TEST_F(TerminalResizeTest, ASmallWindowShowsTheNoticeAndTheGameComesBackAsItWas) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  const TerminalScreen before = game.screen();

  struct Size {
    int columns;
    int rows;
  };
  for (Size small : {Size{60, 20}, Size{79, 25}, Size{80, 24}}) {
    game.resize(small.columns, small.rows);
    const std::vector<std::string> expected = noticeRows(small.columns, small.rows);
    EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& screen) {
      for (int row = 0; row < screen.rows(); ++row)
        if (screen.rowText(row) != expected[static_cast<std::size_t>(row)]) return false;
      return true;
    })) << small.columns
        << "x" << small.rows << "\n"
        << game.screen().dump();
    // Keys pressed meanwhile do not move the player behind the notice.
    game.send("d");
    ASSERT_TRUE(game.waitUntilIdle());
  }

  game.resize(80, 25);
  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& screen) {
    return showsAt(screen, before, 0, 0);
  })) << game.screen().dump()
      << "expected\n"
      << before.dump();

  // A larger window shows the game in its middle.
  game.resize(100, 31);
  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& screen) {
    return showsAt(screen, before, 10, 3);
  })) << game.screen().dump();

  game.resize(80, 25);
  ASSERT_TRUE(game.waitUntilSettled(
      [&](const TerminalScreen& screen) { return showsAt(screen, before, 0, 0); }));
  game.send("q");
  ASSERT_TRUE(game.waitForExit());
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 0)
      << game.waitStatus();
  EXPECT_NE(scratch.read("SAVE/VELLMOR.DAT").find("\r\n40\r\n13\r\n1\r\n1\r\n"), std::string::npos)
      << "the player moved while the window was too small";
}

// A change of size whose signal arrives together with a key, or between two
// reads, must still end the notice once the window has grown.
TEST_F(TerminalResizeTest, AChangeOfSizeThatComesWithAKeyIsNotMissed) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  const TerminalScreen before = game.screen();
  // The timing is the terminal's: a few tries catch it.
  for (int attempt = 0; attempt < 10; ++attempt) {
    game.resize(60, 20);
    ASSERT_TRUE(game.waitUntilSettled(
        [](const TerminalScreen& screen) { return screen.contains(notice); }));
    game.send("d");
    game.resize(80, 25);
    ASSERT_TRUE(
        game.waitUntil([&](const TerminalScreen& screen) { return showsAt(screen, before, 0, 0); },
                       std::chrono::milliseconds(2000)))
        << "attempt " << attempt << "\n"
        << game.screen().dump();
  }
}

}  // namespace
