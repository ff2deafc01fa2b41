/*
 * Plays the real game on a pseudo-terminal and checks what gameFate concludes from its last
 * screen, its exit status and the kind of hang-up. A test saves a character, starts the game on
 * that folder, waits for the map, and then brings about a death, a quit or a hang-up. PlayedGame
 * feeds the output into a ScreenState, and its end must run before gameFate is asked, as it
 * gathers the farewell and the status. The last test needs no game and passes statuses with a
 * blank screen.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "game/game.h"
#include "player/player_folder.h"
#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

// The real game started as the server starts it, its output kept by the
// server's own screen state.
class PlayedGame {
 public:
  explicit PlayedGame(const fs::path& folder) {
    std::string error;
    auto process = startGameProcess(QUENMARL_BINARY, folder, 25, 80, nullptr, error);
    EXPECT_TRUE(process) << error;
    if (process) process_ = *process;
  }
  ~PlayedGame() {
    // A pid of 0 or below must not reach kill: 0 would signal the test's own process group, -1
    // every process it may signal. After the kill, end drains the terminal, reaps the process and
    // closes the descriptor.
    if (!ended_ && process_.pid > 0) {
      ::kill(process_.pid, SIGKILL);
      end("");
    }
  }
  // A copy would signal, reap and close the same process and descriptor a second time.
  PlayedGame(const PlayedGame&) = delete;
  PlayedGame& operator=(const PlayedGame&) = delete;

  void send(std::string_view keys) {
    ASSERT_EQ(::write(process_.master, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  void signal(int number) { ::kill(process_.pid, number); }
  // Reads output until a row shows `text`, a few seconds at most.
  bool waitFor(std::string_view text) {
    // The screen is searched before each read, so text already shown is found at once. 250 quiet
    // passes of 20 ms make 5 seconds; passes with output are shorter.
    for (int i = 0; i < 250; ++i) {
      for (int row = 0; row < 25; ++row)
        if (screen_.rowText(row).find(text) != std::string::npos) return true;
      if (!read(20)) return false;
    }
    return false;
  }
  // Sends `keys` whenever the game is quiet, until it ends; its exit status.
  int end(std::string_view keys) {
    // Output is drained before the wait, since the farewell has to be on screen_ and a game
    // blocked on a full terminal could not exit. Keys go out only after 20 ms without output, and
    // the same keys are sent again each time.
    for (int i = 0; i < 500; ++i) {
      if (!read(20)) break;
      if (quiet_ && !keys.empty()) send(keys);
    }
    int status = 0;
    ::waitpid(process_.pid, &status, 0);
    ::close(process_.master);
    // Keeps the destructor from signalling a pid that is already reaped and may belong to another
    // process by then.
    ended_ = true;
    return waitStatusExit(status);
  }
  const ScreenState& screen() const { return screen_; }

 private:
  // False once the terminal closed.
  bool read(int milliseconds) {
    pollfd ready{process_.master, POLLIN, 0};
    // A timeout counts as quiet and still open. On Linux a closed terminal shows as a read error,
    // not as length 0, so both mean the end.
    quiet_ = ::poll(&ready, 1, milliseconds) == 0;
    if (quiet_) return true;
    char buffer[4096];
    const ssize_t length = ::read(process_.master, buffer, sizeof buffer);
    if (length <= 0) return false;
    screen_.feed(std::string_view(buffer, static_cast<std::size_t>(length)));
    return true;
  }
  GameProcess process_;
  // Has to match the 25 by 80 given to startGameProcess, or lines would wrap at a different column
  // here than in the game.
  ScreenState screen_{25, 80};
  bool quiet_ = false;
  bool ended_ = false;
};

class GameFateTest : public ::testing::Test {
 protected:
  GameFateTest() {
    std::string error;
    EXPECT_TRUE(preparePlayerFolder(folder_, QUENMARL_DATA_DIR, error)) << error;
  }
  ~GameFateTest() override {
    fs::remove_all(folder_);
    // The game state is global to the test program, so nothing of a saved character may reach the
    // next test.
    resetGameState();
  }
  // A level-100 character with `hp` hit points and neither armour nor weapon
  // (it dies in its first fight when hp is 1), saved by the game's writer.
  void saveCharacter(int hp) {
    resetGameState();
    game.name = "Tester";
    game.hp = hp;
    game.maxHp = 2000;
    game.level = 100;
    game.armorItem = 0;
    game.weaponItem = 0;
    game.zoneId = 1;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a game reads it.
    std::ofstream(savePath(), std::ios::binary) << characterText();
    resetGameState();
  }
  fs::path savePath() const { return folder_ / "SAVE" / "VELLMOR.DAT"; }
  const fs::path folder_ = fs::temp_directory_path() / ("serve-fate-" + std::to_string(getpid()));
};

constexpr std::string_view fightKey = "\x1bOQ";  // F2
constexpr std::string_view mapShown = " Pos: ";

TEST_F(GameFateTest, ADeathIsToldByTheEpitaphTheGameLeaves) {
  saveCharacter(1);
  PlayedGame played(folder_);
  played.send(" ");
  ASSERT_TRUE(played.waitFor(mapShown));
  played.send(fightKey);
  // The keys repeat whenever the game falls quiet, so the number of attacks the fight takes does
  // not matter.
  const int status = played.end("xa");  // past the banner, then attacks
  ASSERT_EQ(status, 0);
  const GameFate fate = gameFate(played.screen(), status, HangUp::none);
  EXPECT_EQ(fate.ending, GameEnd::died);
  EXPECT_FALSE(fate.saveLost);
  EXPECT_TRUE(
      fate.epitaph.starts_with("Here lies Tester, Hovan Wendrak of level 100,\nwho fell in "
                               "The Saltmar to "))
      << fate.epitaph;
  EXPECT_NE(fate.epitaph.find(".\nThe last saved character is kept in "), std::string::npos)
      << "the lines as the game prints them, a long one not cut where it wrapped: " << fate.epitaph;
  EXPECT_EQ(fate.epitaph.find("(A)ttack"), std::string::npos) << "none of the game's screen";
}

TEST_F(GameFateTest, AQuitAndAHangUpKeepTheCharacter) {
  struct Case {
    const char* name;
    int signal;  // sent on the map instead of the quit key
    HangUp hangUp;
    GameEnd ending;
  } cases[] = {
      {"quit", 0, HangUp::none, GameEnd::quit},
      {"grace over", SIGHUP, HangUp::graceOver, GameEnd::hungUp},
      {"server stopping", SIGHUP, HangUp::serverStopping, GameEnd::serverStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveCharacter(10);
    PlayedGame played(folder_);
    played.send(" ");
    // With the map up, a character is in play, so the key or signal that follows meets a game with
    // something to save.
    ASSERT_TRUE(played.waitFor(mapShown));
    if (c.signal != 0)
      played.signal(c.signal);
    else
      played.send("q");
    const int status = played.end("");
    const GameFate fate = gameFate(played.screen(), status, c.hangUp);
    EXPECT_EQ(fate.ending, c.ending) << status << "\n" << farewellText(played.screen());
    EXPECT_FALSE(fate.saveLost);
    EXPECT_EQ(fate.epitaph, "");
  }
}

TEST_F(GameFateTest, ASaveThatFailedIsToldAsLost) {
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "quit" : "hang-up");
    saveCharacter(10);
    PlayedGame played(folder_);
    played.send(" ");
    ASSERT_TRUE(played.waitFor(mapShown));
    // The save cannot replace a folder that holds something.
    fs::remove(savePath());
    // Done only once the map shows, because the game must first have loaded the save that stood
    // here.
    fs::create_directories(savePath() / "in the way");
    if (quit) {
      played.send("q");
      ASSERT_TRUE(played.waitFor("could not be saved"));
    } else {
      played.signal(SIGHUP);
    }
    const int status = played.end("x");
    // graceOver is passed in both passes, so the quit pass also shows that a quit stays a quit
    // when a hang-up was under way.
    const GameFate fate = gameFate(played.screen(), status, HangUp::graceOver);
    EXPECT_EQ(fate.ending, quit ? GameEnd::quit : GameEnd::hungUp) << status;
    EXPECT_TRUE(fate.saveLost) << farewellText(played.screen());
    // The folder must go, or the next saveCharacter could not open a file under this name.
    fs::remove_all(savePath());
  }
}

TEST(GameFate, StatusesWithoutAFarewell) {
  // With nothing on the screen, the status and the hang-up decide alone. Signals read as 128 plus
  // their number, so SIGKILL is 137: after a hang-up it means the game never finished saving, and
  // the save counts as lost.
  ScreenState blank(25, 80);
  struct Case {
    int status;
    HangUp hangUp;
    GameEnd ending;
    bool saveLost;
  } cases[] = {
      {128 + SIGSEGV, HangUp::none, GameEnd::crashed, false},
      {127, HangUp::none, GameEnd::crashed, false},               // the game could not be started
      {128 + SIGKILL, HangUp::graceOver, GameEnd::hungUp, true},  // killed as it did not end
      {128 + SIGKILL, HangUp::serverStopping, GameEnd::serverStopped, true},
      {128 + SIGTERM, HangUp::none, GameEnd::hungUp, false},  // from outside the server
  };
  for (const Case& c : cases) {
    const GameFate fate = gameFate(blank, c.status, c.hangUp);
    EXPECT_EQ(fate.ending, c.ending) << c.status;
    EXPECT_EQ(fate.saveLost, c.saveLost) << c.status;
  }
}

}  // namespace
