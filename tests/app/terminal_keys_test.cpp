// The game in a real terminal: the keys a terminal sends reach the game as
// its key codes, and a bare Esc is acted on at once.
#include <sys/wait.h>

#include <cstdio>

#include "support/harness.h"
#include "support/pty_session.h"
#include "support/world_files.h"

namespace {

using namespace std::chrono_literals;

// The text the status bar holds after a step: where the player is, then where it was.
// positionText(40, 12, 40, 13) gives "40x,12y 40xa,13ya". A coordinate below ten is padded with a
// space to two places.
std::string positionText(int x, int y, int previousX, int previousY) {
  char text[32];
  std::snprintf(text, sizeof text, "%2dx,%2dy %2dxa,%2dya", x, y, previousX, previousY);
  return text;
}

// Cuts the save at each CR LF and keeps empty lines, so an index stays the line's number in the
// file, counted from zero. Text after the last CR LF is dropped: a last line cut short lowers the
// count, which the check for 42 lines then notices.
std::vector<std::string> savedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Compares just as many cells as the heading is long, from column 1 of row 1, so whatever follows
// on that row does not matter. The length is taken in bytes, which equals cells for plain ASCII
// headings only.
bool headingShown(const TerminalScreen& screen, std::string_view heading) {
  return screen.rowText(1, 1, static_cast<int>(heading.size())) == heading;
}

// One step with a cursor key; a random encounter on the way is fought out.
void expectStep(PtySession& session, TerminalKey key, int x, int y, int previousX, int previousY) {
  session.sendKey(key);
  // The position can be judged only once the output has come to rest: the key may have led to a
  // fight instead of a finished map, and the fight has to be over before the bar is read.
  ASSERT_TRUE(session.waitUntilIdle());
  if (bannerShown(session.screen())) {
    ASSERT_TRUE(fightToTheEnd(session)) << session.screen().dump();
  }
  const TerminalScreen& screen = session.screen();
  EXPECT_NE(screen.rowText(24).find(positionText(x, y, previousX, previousY)), std::string::npos)
      << screen.dump();
  // The game counts positions from 1 and the screen model counts cells from 0, so position (40,
  // 12) is cell (39, 11).
  EXPECT_EQ(screen.cell(x - 1, y - 1).glyph, U'☻') << screen.dump();
  // The cell left behind must have been redrawn, or the player would seem to stand in two places.
  EXPECT_NE(screen.cell(previousX - 1, previousY - 1).glyph, U'☻') << screen.dump();
}

// Each test starts from the shipped data with zone 1 replaced and the test character saved at (40,
// 13). The zone is written after the copy, so that the copy cannot put the shipped one back.
class TerminalKeysTest : public GameTest {
 protected:
  TerminalKeysTest() {
    scratch.copyShippedData();
    writeZone(scratch, 1, ZoneFile{});  // no town next to the start, whatever the shipped map holds
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile());
  }
};

// Gives each key a visible effect to be known by: F1 and F3 open screens, F2 starts a fight, the
// arrows move the player, F4 changes the saved items and Esc saves and quits. Each part leaves the
// map showing for the next one.
TEST_F(TerminalKeysTest, FunctionKeysArrowsAndEscReachTheGameAsTheirKeyCodes) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  auto backOnTheMap = [&] {
    game.send("x");
    EXPECT_TRUE(game.waitUntilSettled(mapShown)) << game.screen().dump();
  };

  game.sendKey(TerminalKey::f1);
  EXPECT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
    return headingShown(screen, " Setup Screen:") && screen.rowText(3, 3, 16) == "(1) Disable pets";
  })) << game.screen().dump();
  backOnTheMap();

  game.sendKey(TerminalKey::f3);
  EXPECT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
    return headingShown(screen, " Shop Screen:") && screen.rowText(3, 1, 17) == " A for Armor Shop";
  })) << game.screen().dump();
  backOnTheMap();

  // The fight has to be finished before the arrows are tried, since they are to be read as steps
  // on the map.
  game.sendKey(TerminalKey::f2);
  ASSERT_TRUE(game.waitUntil(bannerShown)) << game.screen().dump();
  ASSERT_TRUE(fightToTheEnd(game)) << game.screen().dump();

  // The four steps go round a square, from (40, 13) over (40, 12), (41, 12) and (41, 13) back to
  // the start. The last two numbers of each call are the position the call before ended on, so the
  // order cannot be changed alone. The save is later expected to hold the same 40,13.
  expectStep(game, TerminalKey::up, 40, 12, 40, 13);
  expectStep(game, TerminalKey::right, 41, 12, 40, 12);
  expectStep(game, TerminalKey::down, 41, 13, 41, 12);
  expectStep(game, TerminalKey::left, 40, 13, 41, 13);

  // One drop in ten succeeds: after this many an item is all but certain.
  for (int press = 0; press < 150; ++press) game.sendKey(TerminalKey::f4);
  ASSERT_TRUE(game.waitUntilIdle());
  EXPECT_TRUE(mapShown(game.screen())) << "F4 left the map\n" << game.screen().dump();
  // F4 shows no screen of its own here, so F1 is used to prove that the game still answers keys
  // after the burst.
  game.sendKey(TerminalKey::f1);
  EXPECT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
    return headingShown(screen, " Setup Screen:");
  })) << game.screen().dump();
  backOnTheMap();

  game.send("\x1b");
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 0)
      << game.waitStatus();
  const std::vector<std::string> saved = savedLines(scratch.read("SAVE/VELLMOR.DAT"));
  // Stops the test on a short file, since the lines below index into it without a check of their
  // own.
  ASSERT_EQ(saved.size(), 42u);
  EXPECT_EQ(saved[24] + "," + saved[25], "40,13");
  // At one chance in ten, 150 presses all fail with a probability of 0.9 to the power 150, about
  // one in seven million.
  EXPECT_NE(saved[28], "0") << "no F4 dropped an item into the first slot";
}

// Sequences the terminal description of TERM=xterm does not hold: the cursor
// keys of normal mode, the Linux console's F1, Alt with a letter.
TEST_F(TerminalKeysTest, KeysOutsideTheTerminalDescriptionActWholeOrNotAtAll) {
  auto session = startGameInTerminal(scratch.path(), PtyOptions{{}, {"TERM=xterm"}});
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();

  game.send("\x1b[A");
  ASSERT_TRUE(game.waitUntilIdle());
  if (bannerShown(game.screen())) {
    ASSERT_TRUE(fightToTheEnd(game)) << game.screen().dump();
  }
  EXPECT_NE(game.screen().rowText(24).find(positionText(40, 12, 40, 13)), std::string::npos)
      << "Esc [ A is Up\n"
      << game.screen().dump();

  game.send("\x1b[[A");
  EXPECT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
    return headingShown(screen, " Setup Screen:");
  })) << "the Linux console's F1\n"
      << game.screen().dump();
  game.send("x");
  ASSERT_TRUE(game.waitUntilSettled(mapShown)) << game.screen().dump();

  // Alt-W (which as Esc and W would save and quit) and Ctrl-Up do nothing.
  for (const char* ignored : {"\x1bw", "\x1bW", "\x1b[1;5A"}) game.send(ignored);
  ASSERT_TRUE(game.waitUntilIdle());
  EXPECT_FALSE(game.exited());
  EXPECT_TRUE(mapShown(game.screen())) << game.screen().dump();
  // The previous position is compared too, so a step and a step back would also show. Ctrl-Up
  // taken for Up would give "40x,11y 40xa,12ya".
  EXPECT_NE(game.screen().rowText(24).find(positionText(40, 12, 40, 13)), std::string::npos)
      << "no key walked the player\n"
      << game.screen().dump();
}

TEST_F(TerminalKeysTest, ABareEscIsActedOnWithinATenthOfASecond) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  // A busy machine may delay one attempt; the delay sought is the key's own.
  auto fastest = std::chrono::milliseconds::max();
  // Tries up to three times and stops at the first answer under 100 ms. The starting value is the
  // largest there is, so the first attempt is always made.
  for (int attempt = 0; attempt < 3 && fastest >= 100ms; ++attempt) {
    game.sendKey(TerminalKey::f1);
    ASSERT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
      return headingShown(screen, " Setup Screen:");
    })) << game.screen().dump();
    // The clock is read before the key is sent, so the measured time includes the key's way to the
    // game.
    const auto sent = PtySession::Clock::now();
    game.send("\x1b");
    ASSERT_TRUE(game.waitUntil(mapShown)) << game.screen().dump();
    fastest = std::min(
        fastest, std::chrono::duration_cast<std::chrono::milliseconds>(game.readyAt() - sent));
  }
  EXPECT_LT(fastest, 100ms);

  // On the map the same key ends the game. What is timed is the return to the normal screen, not
  // the end of the process, which is awaited separately below.
  const auto sent = PtySession::Clock::now();
  game.send("\x1b");
  EXPECT_TRUE(game.waitUntil([](const TerminalScreen& screen) {
    return !screen.alternateScreen();
  })) << game.screen().dump();
  EXPECT_LT(game.readyAt() - sent, 1000ms);
  ASSERT_TRUE(game.waitForExit());
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 0)
      << game.waitStatus();
}

}  // namespace
