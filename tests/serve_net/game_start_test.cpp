// Games started in their sandboxes through the registry: the start waits on
// nothing on the io thread, holds its place meanwhile, and a start that
// fails is a refusal that gives the place back.
#include <gtest/gtest.h>

#include <fstream>

#include "server_fixture.h"

namespace fs = std::filesystem;

namespace {

class GameStartTest : public ServerFixture {
 protected:
  // The tests start their games from one address, so the limit per address is raised out of the
  // way and maxPlayers is the cap that decides.
  GameStartTest() { options.limits.gamesPerAddress = 1000; }
  void SetUp() override {
    ServerFixture::SetUp();
    std::string error;
    state->sandbox = makeSandbox(options.data, error);
    ASSERT_TRUE(state->sandbox) << error;
  }
  // Asks for `name`'s game; `given` is filled when the answer comes.
  struct Asked {
    // Tells a start still on its way from a refused one, since game is null in both.
    bool answered = false;
    std::shared_ptr<Game> game;
    std::string error;
  };
  // Returns without running the io_context. The callback keeps a reference to `asked`, which must
  // stay where it is until the answer comes.
  void ask(const std::string& name, Asked& asked) {
    state->gameFor(name, "127.0.0.1",
                   [&asked](std::shared_ptr<Game> game, const std::string& error) {
                     asked = {true, std::move(game), error};
                   });
  }
};

TEST_F(GameStartTest, ManyGamesStartAtOnceEachHoldingItsPlaceUntilStarted) {
  constexpr int count = 40;
  options.maxPlayers = count;
  // SetUp has already built a state from the old options, so a changed maxPlayers needs a new one.
  // The new state needs its sandbox set again too.
  state.emplace(io, options);
  std::string error;
  ASSERT_TRUE(state->open(error)) << error;
  state->sandbox = makeSandbox(options.data, error);

  // Sized once and never grown: the pending callbacks refer to the elements, and a reallocation
  // would leave them dangling.
  std::vector<Asked> asked(count);
  for (int i = 0; i < count; ++i) {
    // Appended rather than "p" + ...: g++ 12 at -O3 takes that for an overlapping copy.
    std::string name = "p";
    name += std::to_string(i);
    ask(name, asked[static_cast<std::size_t>(i)]);
  }
  Asked again;
  // All 40 places are held by p0 to p39 at this point, yet a second request for p0 is not refused:
  // it joins the start under way instead of asking for a place.
  ask("p0", again);
  Asked overCap;
  ask("late", overCap);
  // The io_context has not run since the first request, so an answer seen here would have been
  // given inside gameFor itself. The refusal of "late" is given that way.
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const Asked& a) { return a.answered; }))
      << "the starts wait for the file pool and bubblewrap, not the caller";
  ASSERT_TRUE(overCap.answered) << "the starting games hold every place";
  EXPECT_FALSE(overCap.game);
  EXPECT_NE(overCap.error.find("places are taken"), std::string::npos) << overCap.error;

  ASSERT_TRUE(runUntil([&] {
    return std::all_of(asked.begin(), asked.end(), [](const Asked& a) { return a.answered; });
  }));
  for (const Asked& each : asked) EXPECT_TRUE(each.game) << each.error;
  ASSERT_TRUE(again.answered);
  EXPECT_EQ(again.game, asked[0].game) << "asked twice while starting: one game";
  // Different process ids show that two names got two games, not one shared between them.
  EXPECT_NE(asked[0].game->pid(), asked[1].game->pid());
}

TEST_F(GameStartTest, AFailedStartIsARefusalThatGivesThePlaceBack) {
  // With a single place, a leak shows at once: if "nobwrap" kept its place, "filed" would be
  // refused for want of places and not for its folder, and "ann" could not start at the end.
  options.maxPlayers = 1;
  state.emplace(io, options);
  std::string error;
  ASSERT_TRUE(state->open(error)) << error;
  const auto working = makeSandbox(options.data, error);
  ASSERT_TRUE(working) << error;
  // Where the player's folder should be, a file.
  fs::create_directories(options.home / "players");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // start looks for a folder of that name.
  std::ofstream(options.home / "players" / "filed") << "not a folder";

  // The player is told a general sentence, while the log names the cause; `told` must match
  // exactly, `logged` is just a part of the log. A null `bubblewrap` keeps the working program.
  struct Case {
    const char* name;
    const char* bubblewrap;
    const char* told;
    const char* logged;
  };
  for (const Case& each : {
           Case{"nobwrap", "/nonexistent/bwrap", "The game could not be started.",
                "the sandbox did not start"},
           Case{"filed", nullptr, "Your folder could not be prepared.", "filed"},
       }) {
    SCOPED_TRACE(each.name);
    // Set anew for each case, because a case may replace the program at the front of the
    // arguments.
    state->sandbox = working;
    if (each.bubblewrap) state->sandbox->fixedArguments.front() = each.bubblewrap;
    // Googletest allows one capture of stderr at a time, so each turn of the loop ends its own
    // before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(startedGame(each.name, "127.0.0.1", error));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, each.told);
    EXPECT_NE(log.find("game refused name=\"" + std::string(each.name)), std::string::npos) << log;
    EXPECT_NE(log.find(each.logged), std::string::npos) << log;
    state->reapChildren();
  }
  state->sandbox = working;
  EXPECT_TRUE(startedGame("ann", "127.0.0.1", error)) << "the place was given back: " << error;
}

TEST_F(GameStartTest, AServerThatStopsDuringAStartRefusesItAndStopsWhenItIsOver) {
  Asked asked;
  ask("ann", asked);
  bool stopped = false;
  // Called before the io_context has run, so the start of ann's game is certain to be still
  // pending.
  state->stopAll(std::chrono::seconds(3), [&stopped] { stopped = true; });
  EXPECT_FALSE(stopped) << "a game is on its way";
  ASSERT_TRUE(runUntil([&] {
    // Children are collected by hand inside the wait, as no signal handler of the test does it.
    state->reapChildren();
    return stopped;
  }));
  // Checked without another wait: the refusal must have reached its caller by the time the stop
  // reports its end.
  ASSERT_TRUE(asked.answered);
  EXPECT_FALSE(asked.game);
  EXPECT_EQ(asked.error, "The server is shutting down.");
}

}  // namespace
