// The game in a real terminal that is stopped and continued: by the stop key
// under a shell with job control, or by a stop signal while something else
// changes the terminal. Either way the game's modes and screen come back at
// once, and the first arrow key after it counts.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/process_activity.h"
#include "support/pty_session.h"

namespace {

bool rawWithoutEcho(const PtySession& game) {
  return (game.modes().c_lflag & (ICANON | ECHO)) == 0;
}

// The step east from (40, 13) was taken: the player stands at 41, or the step
// met a monster.
bool steppedEast(const TerminalScreen& screen) {
  return positionShown(screen, "41x,13y") || bannerShown(screen);
}

bool waitUntilStopped(pid_t pid) {
  for (int tries = 0; tries < 500; ++tries) {
    if (processState(pid) == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class TerminalStopTest : public GameTest {
 protected:
  TerminalStopTest() {
    scratch.copyShippedData();
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile());
  }
};

TEST_F(TerminalStopTest, AStopSignalAndContinueBringBackTheGamesModesAndScreenAtOnce) {
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  const TerminalScreen before = game.screen();

  game.signal(SIGSTOP);
  ASSERT_TRUE(waitUntilStopped(game.pid()));
  // What a shell does meanwhile: its own line mode, keypad mode and words.
  const int terminal =
      open(("/proc/" + std::to_string(game.pid()) + "/fd/0").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  tcsetattr(terminal, TCSANOW, &game.modesBefore());
  const std::string shellWords = "\x1b[?1l\x1b>\r\n[1]+  Stopped    quenmarl\r\n";
  ASSERT_EQ(write(terminal, shellWords.data(), shellWords.size()),
            static_cast<ssize_t>(shellWords.size()));
  close(terminal);
  ASSERT_FALSE(rawWithoutEcho(game));

  game.signal(SIGCONT);
  EXPECT_TRUE(game.waitUntilSettled([&](const TerminalScreen& screen) {
    for (int row = 0; row < screen.rows(); ++row)
      if (screen.rowText(row) != before.rowText(row)) return false;
    return screen.applicationCursorKeys();
  })) << game.screen().dump();
  EXPECT_TRUE(rawWithoutEcho(game));
  game.sendKey(TerminalKey::right);
  EXPECT_TRUE(game.waitUntilSettled(steppedEast)) << game.screen().dump();
}

// Under a shell with job control the stop key really stops the game, the
// shell has the terminal meanwhile, and `fg` gives it back.
TEST_F(TerminalStopTest, TheStopKeyAndForegroundGiveTheTerminalUpAndTakeItBack) {
  PtyOptions options;
  // The shell brings the game back once for each stop.
  constexpr int stops = 4;
  std::string script = "set -m; \"$0\"";
  for (int stop = 0; stop < stops; ++stop) script += "; fg";
  options.arguments = {"-c", script, QUENMARL_BINARY};
  PtySession game("/bin/bash", scratch.path(), options);
  // The shell, not the game, is the session's process: wait on the screen only.
  ASSERT_TRUE(game.waitUntil(
      [](const TerminalScreen& screen) { return screen.contains("Press any key to continue"); }));
  game.send("x");
  ASSERT_TRUE(game.waitUntil([](const TerminalScreen& screen) {
    return positionShown(screen, "40x,13y");
  })) << game.screen().dump();

  // More than once: no stop may count against the terminal.
  for (int stop = 0; stop < stops; ++stop) {
    SCOPED_TRACE(stop);
    const std::size_t beforeStop = game.output().size();
    game.send("\x1a");
    ASSERT_TRUE(game.waitUntil([&](const TerminalScreen&) {
      return game.output().find("Stopped", beforeStop) != std::string::npos;
    })) << game.screen().dump();
    EXPECT_NE(game.output().find("\x1b[?1049l", beforeStop), std::string::npos)
        << "the normal screen was not given back while stopped";

    EXPECT_TRUE(game.waitUntil([&](const TerminalScreen& screen) {
      return screen.alternateScreen() && positionShown(screen, "40x,13y") &&
             screen.applicationCursorKeys() && rawWithoutEcho(game);
    })) << game.screen().dump();
  }
  game.sendKey(TerminalKey::right);
  EXPECT_TRUE(game.waitUntil(steppedEast)) << game.screen().dump();
  // Ctrl-C reaches the game, the shell's foreground job, whatever its screen.
  game.send("\x03");
  ASSERT_TRUE(game.waitForExit());
  EXPECT_TRUE(WIFEXITED(game.waitStatus()) && WEXITSTATUS(game.waitStatus()) == 128 + SIGINT)
      << game.waitStatus();
}

}  // namespace
