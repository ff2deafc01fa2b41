// How the game in a real terminal ends when the terminal or the player asks
// it to: a hang-up, termination or Ctrl-C keeps the character as quitting
// does, nothing half made is ever saved, death leaves an epitaph, and what
// was kept is told on the normal screen.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/pty_session.h"

namespace {

constexpr std::string_view savePath = "SAVE/VELLMOR.DAT";

// Text written to the terminal's normal screen once the game had given it
// back (read from the byte stream: a long line wraps on the screen).
bool normalScreenShows(const PtySession& game, std::string_view text) {
  const std::string& output = game.output();
  const std::size_t leftGame = output.rfind("\x1b[?1049l");
  return !game.screen().alternateScreen() && leftGame != std::string::npos &&
         output.find(text, leftGame) != std::string::npos;
}

class TerminalEndTest : public GameTest {
 protected:
  TerminalEndTest() { scratch.copyShippedData(); }

  std::string savedIn() const {
    return "The character was saved in " +
           (std::filesystem::canonical(scratch.path()) / savePath).string();
  }

  bool positionShown(PtySession& game, std::string_view position) {
    return game.waitUntilSettled(
        [&](const TerminalScreen& screen) { return ::positionShown(screen, position); });
  }

  // East from (40, 13) to the column, winning any fight met on the way.
  void walkEastTo(PtySession& game, int column) {
    for (int key = 0; key < 3 * column; ++key) {
      ASSERT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
        return mapShown(screen) || bannerShown(screen);
      })) << game.screen().dump();
      if (bannerShown(game.screen())) {
        ASSERT_TRUE(fightToTheEnd(game)) << game.screen().dump();
        continue;
      }
      const std::string bar = game.screen().rowText(24);
      if (std::atoi(bar.c_str() + bar.find(" Pos: ") + 6) >= column) break;
      game.send("d");
    }
    ASSERT_TRUE(positionShown(game, std::to_string(column) + "x,13y")) << game.screen().dump();
  }
};

struct EndingRequest {
  const char* name;
  int signalNumber;
  const char* keys;  // typed instead of a signal sent, when not empty
};

void PrintTo(const EndingRequest& request, std::ostream* out) { *out << request.name; }

class TerminalSignalSaveTest : public TerminalEndTest,
                               public ::testing::WithParamInterface<EndingRequest> {};

TEST_P(TerminalSignalSaveTest, TheCharacterIsSavedAndIsWhereItWasInTheNextGame) {
  const EndingRequest request = GetParam();
  scratch.write(std::string(savePath), testCharacterFile());
  {
    auto session = startGameInTerminal(scratch.path());
    PtySession& game = *session;
    ASSERT_TRUE(passLogo(game)) << game.screen().dump();
    walkEastTo(game, 43);
    if (*request.keys != '\0')
      game.send(request.keys);
    else
      game.signal(request.signalNumber);
    ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
    EXPECT_EQ(game.exitCode(), 128 + request.signalNumber);
    EXPECT_TRUE(normalScreenShows(game, savedIn())) << game.screen().dump();
  }
  auto session = startGameInTerminal(scratch.path());
  ASSERT_TRUE(passLogo(*session)) << session->screen().dump();
  EXPECT_TRUE(positionShown(*session, "43x,13y")) << session->screen().dump();
}

INSTANTIATE_TEST_SUITE_P(Requests, TerminalSignalSaveTest,
                         ::testing::Values(EndingRequest{"HangUp", SIGHUP, ""},
                                           EndingRequest{"Termination", SIGTERM, ""},
                                           EndingRequest{"CtrlC", SIGINT, "\x03"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Signals that follow the first while it is handled cannot cut its save
// short: the first one ends the game, with the whole new file.
TEST_F(TerminalEndTest, LaterSignalsDoNotCutTheFirstOnesSaveShort) {
  scratch.write(std::string(savePath), testCharacterFile());
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  walkEastTo(game, 43);
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGTERM}) game.signal(signalNumber);
  ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
  EXPECT_EQ(game.exitCode(), 128 + SIGTERM);
  // The whole file: 42 lines, the last of them complete.
  const std::string saved = scratch.read(std::string(savePath));
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 42);
  EXPECT_TRUE(saved.ends_with("\r\n"));
  EXPECT_NE(saved.find("\r\n43\r\n13\r\n1\r\n1\r\n"), std::string::npos) << saved;
}

TEST_F(TerminalEndTest, AHangUpBeforeTheCharacterIsMadeSavesNothing) {
  // With a save: the logo screen, before the file is read.
  const std::string character = testCharacterFile();
  scratch.write(std::string(savePath), character);
  {
    auto session = startGameInTerminal(scratch.path());
    ASSERT_TRUE(session->waitUntilSettled(
        [](const TerminalScreen& screen) { return screen.contains("Press any key"); }));
    session->signal(SIGHUP);
    ASSERT_TRUE(session->waitForExit());
    EXPECT_EQ(session->exitCode(), 128 + SIGHUP);
    EXPECT_TRUE(normalScreenShows(*session, "nothing was saved")) << session->screen().dump();
  }
  EXPECT_EQ(scratch.read(std::string(savePath)), character);

  // Without one: halfway through making a new character.
  std::filesystem::remove(scratch.path() / savePath);
  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(game.waitUntilSettled(
      [](const TerminalScreen& screen) { return screen.contains("Press any key"); }));
  game.send("x");
  ASSERT_TRUE(game.waitUntilSettled(
      [](const TerminalScreen& screen) { return screen.contains("Enter your name"); }));
  game.send("Halfmade\r");
  ASSERT_TRUE(game.waitUntilSettled(
      [](const TerminalScreen& screen) { return screen.contains("Pick a race"); }));
  game.signal(SIGHUP);
  ASSERT_TRUE(game.waitForExit());
  EXPECT_EQ(game.exitCode(), 128 + SIGHUP);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / savePath));
}

// The notice of a window too small says how small, and Q or Esc on it leaves
// as quitting does there: with the character once there is one.
TEST_F(TerminalEndTest, TheTooSmallNoticeTellsTheSizesAndLetsThePlayerLeave) {
  const std::string character = testCharacterFile();
  scratch.write(std::string(savePath), character);
  {
    auto session = startGameInTerminal(scratch.path(), 80, 24);
    PtySession& game = *session;
    ASSERT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
      return screen.contains("80x25 needed, this terminal is 80x24");
    })) << game.screen().dump();
    game.send("Q");
    ASSERT_TRUE(game.waitForExit());
    EXPECT_EQ(game.exitCode(), 0);
    EXPECT_TRUE(normalScreenShows(game, "nothing was saved")) << game.screen().dump();
  }
  EXPECT_EQ(scratch.read(std::string(savePath)), character);

  auto session = startGameInTerminal(scratch.path());
  PtySession& game = *session;
  ASSERT_TRUE(passLogo(game)) << game.screen().dump();
  walkEastTo(game, 43);
  game.resize(70, 25);
  ASSERT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
    return screen.contains("80x25 needed, this terminal is 70x25");
  })) << game.screen().dump();
  game.send("\x1b");
  ASSERT_TRUE(game.waitForExit());
  EXPECT_EQ(game.exitCode(), 0);
  EXPECT_TRUE(normalScreenShows(game, savedIn())) << game.screen().dump();
  EXPECT_NE(scratch.read(std::string(savePath)).find("\r\n43\r\n13\r\n1\r\n1\r\n"),
            std::string::npos);
}

// A file-size limit below the save's size: the write fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

TEST_F(TerminalEndTest, ASaveOverTheFileSizeLimitFailsAsTheFailureItIsAndKeepsTheOldSave) {
  struct Case {
    const char* keys;  // the quit key, or none for a termination signal
    int status;
    rlim_t limit;  // 0: not even the lock file's process id fits
  } cases[] = {{"q", 1, 10}, {"", 128 + SIGTERM, 10}, {"q", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(*c.keys != '\0' ? "quit" : "termination") + " at a limit of " +
                 std::to_string(c.limit));
    const std::string character = testCharacterFile();
    scratch.write(std::string(savePath), character);
    std::unique_ptr<PtySession> session;
    {
      FileSizeLimit limit(c.limit);
      session = startGameInTerminal(scratch.path());
    }
    PtySession& game = *session;
    ASSERT_TRUE(passLogo(game)) << game.screen().dump();
    walkEastTo(game, 41);
    if (*c.keys != '\0') {
      game.send(c.keys);
      ASSERT_TRUE(game.waitUntilSettled([](const TerminalScreen& screen) {
        return screen.contains("The character could not be saved: ");
      })) << game.screen().dump();
      EXPECT_FALSE(game.exited());
      game.send("x");
    } else {
      game.signal(SIGTERM);
    }
    ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
    EXPECT_EQ(game.exitCode(), c.status);
    EXPECT_TRUE(normalScreenShows(game, "The character was not saved: ")) << game.screen().dump();
    EXPECT_EQ(scratch.read(std::string(savePath)), character);
    // No temporary file is left; the one-game lock may stay.
    std::vector<std::string> left = entryNames(scratch.path() / "SAVE");
    std::erase(left, "quenmarl.lock");
    EXPECT_EQ(left, std::vector<std::string>{"VELLMOR.DAT"});
  }
}

TEST_F(TerminalEndTest, ATerminalThatCannotAddressTheCursorIsRefusedAsAnUnknownOneIs) {
  struct Case {
    const char* term;
    const char* named;  // as the message shows it
  } cases[] = {{"dumb", "dumb"},
               {"no-such-terminal", "no-such-terminal"},
               {"\x1b[2J\x9b"
                "1m",
                "?[2J?1m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    auto session =
        startGameInTerminal(scratch.path(), PtyOptions{{}, {std::string("TERM=") + c.term}});
    PtySession& game = *session;
    ASSERT_TRUE(game.waitForExit()) << game.screen().dump();
    EXPECT_EQ(game.exitCode(), 1);
    EXPECT_EQ(game.output(),
              std::string("quenmarl: cannot use the terminal type \"") + c.named + "\"\r\n");
    EXPECT_EQ(game.modes().c_lflag, game.modesBefore().c_lflag);
    EXPECT_EQ(game.modes().c_oflag, game.modesBefore().c_oflag);
  }
}

}  // namespace
