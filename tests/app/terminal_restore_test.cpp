// The game in a real terminal gives the terminal back as it found it, however
// it ends: by a signal or by the player's death.
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/harness.h"
#include "support/pty_session.h"

namespace {

// The modes that differ between two terminal states, by name.
std::string modeDifferences(const termios& before, const termios& after) {
  // Stays empty when the two states agree, which is what expectTerminalGivenBack asks for.
  // Otherwise the text names each differing field with its old and new value, so a failure tells
  // which mode was left changed.
  std::ostringstream text;
  if (before.c_iflag != after.c_iflag)
    text << "input flags " << before.c_iflag << " -> " << after.c_iflag << "\n";
  if (before.c_oflag != after.c_oflag)
    text << "output flags " << before.c_oflag << " -> " << after.c_oflag << "\n";
  if (before.c_cflag != after.c_cflag)
    text << "control flags " << before.c_cflag << " -> " << after.c_cflag << "\n";
  if (before.c_lflag != after.c_lflag)
    text << "local flags " << before.c_lflag << " -> " << after.c_lflag << "\n";
  // The control characters also hold the read settings VMIN and VTIME, which matter once a
  // terminal is out of line mode. They are turned into int for printing, or they would come out as
  // raw characters.
  for (std::size_t i = 0; i < NCCS; ++i)
    if (before.c_cc[i] != after.c_cc[i])
      text << "control character " << i << " " << int{before.c_cc[i]} << " -> "
           << int{after.c_cc[i]} << "\n";
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
    text << "speed\n";
  return text.str();
}

// Call this only after the game has exited, since it compares the modes from before the start with
// those of now. The modes belong to the terminal device and the rest to the screen model, so both
// have to be looked at: either could be restored without the other.
void expectTerminalGivenBack(const PtySession& game) {
  EXPECT_EQ(modeDifferences(game.modesBefore(), game.modes()), "");
  const TerminalScreen& screen = game.screen();
  EXPECT_FALSE(screen.alternateScreen());
  EXPECT_TRUE(screen.cursorVisible());
  // Left on, this mode would make the arrow keys send Esc O A instead of Esc [ A to whatever runs
  // next in the terminal.
  EXPECT_FALSE(screen.applicationCursorKeys());
  EXPECT_FALSE(screen.applicationKeypad());
  // The message is built only when the check fails, so front() is not reached on an empty list.
  EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
}

class TerminalRestoreTest : public GameTest, public ::testing::WithParamInterface<int> {
 protected:
  TerminalRestoreTest() { scratch.copyShippedData(); }
};

// Runs once for each signal in the list below, with the game on its map and the terminal in raw
// mode when the signal comes.
TEST_P(TerminalRestoreTest, ASignalEndsTheGameAndLeavesTheTerminalsModesAsTheyWere) {
  const int signalNumber = GetParam();
  scratch.write("SAVE/VELLMOR.DAT", testCharacterFile());
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  // Raw input without echo while the game runs.
  EXPECT_EQ(game.modes().c_lflag & (ICANON | ECHO), 0u);

  game.signal(signalNumber);
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
  const int status = game.waitStatus();
  // Two endings count: death by the signal itself, or an exit with 128 plus its number, as shells
  // report it. SIGTERM, number 15, may thus give status 143.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signalNumber))
      << "wait status " << status;
  expectTerminalGivenBack(game);
}

// Those that keep the game, and every other signal whose default ends it.
INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestoreTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGIO,
                                           SIGPWR, SIGRTMIN + 1, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                           // Gives "TERM" for SIGTERM but null for a real-time signal, which is
                           // then named by its distance from SIGRTMIN: SIGRTMIN + 1 becomes "RT1".
                           // The names have to differ, since the test framework refuses
                           // duplicates.
                           const char* name = sigabbrev_np(testCase.param);
                           return name ? std::string(name)
                                       : "RT" + std::to_string(testCase.param - SIGRTMIN);
                         });

class TerminalDeathTest : public GameTest {
 protected:
  TerminalDeathTest() { scratch.copyShippedData(); }
};

TEST_F(TerminalDeathTest, ThePlayersDeathEndsTheGameAndLeavesTheTerminalsModesAsTheyWere) {
  // One hit point, no armour and no weapon against an opponent of a high level.
  const std::string character =
      testCharacterFile({{4, "1"}, {5, "2000"}, {10, "100"}, {20, "0"}, {21, "0"}});
  // The text is kept in a variable so that the file can be compared with it after the death.
  scratch.write("SAVE/VELLMOR.DAT", character);
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  game.sendKey(TerminalKey::f2);
  ASSERT_TRUE(game.waitUntilSettled(bannerShown)) << game.screen().dump();
  game.send("x");
  // Attacks until the player is dead, with 200 keys as the limit. The game may end during the
  // wait, so exited() is asked again before a key is sent. If the limit is reached first, the wait
  // for the exit below fails the test.
  for (int key = 0; key < 200 && !game.exited(); ++key) {
    ASSERT_TRUE(game.waitUntilIdle()) << game.screen().dump();
    if (!game.exited()) game.send("a");
  }
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
  // Death is an ordinary end of the game, with status 0, unlike an end by a signal.
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 0)
      << game.waitStatus();
  EXPECT_NE(game.output().find("You are dead!"), std::string::npos);
  // The save must be unchanged to the byte: dying neither removes it nor writes the dead character
  // over it.
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT"), character);
  expectTerminalGivenBack(game);

  // The epitaph stands on the normal screen, after the game's own screen.
  const std::string saved =
      (std::filesystem::canonical(scratch.path()) / "SAVE" / "VELLMOR.DAT").string();
  // Only text after the last switch back to the normal screen counts, because anything drawn
  // before it vanishes with the game's own screen. The check that follows keeps substr from
  // throwing when the switch is not found.
  const std::size_t leftGame = game.output().rfind("\x1b[?1049l");
  ASSERT_NE(leftGame, std::string::npos);
  const std::string epitaph = game.output().substr(leftGame);
  // The second part stops after "to ", so the name of the opponent is left open.
  for (const std::string& part : {std::string("Here lies Tester, Hovan Wendrak of level 100,\r\n"),
                                  std::string("who fell in The Saltmar to "),
                                  "The last saved character is kept in " + saved + "."})
    EXPECT_NE(epitaph.find(part), std::string::npos) << part << "\n" << epitaph;
}

}  // namespace
