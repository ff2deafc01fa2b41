/*
 * Plays scripted keys through the game's screens without a terminal and checks what is left: the
 * global game state, the character file or the recorded screens. A test queues its keys first,
 * since run() consumes them while the screens are playing. Some tests go through runGame and so
 * begin at the logo, others make a character directly and enter runScreens at the zone.
 */
#include <filesystem>

#include "app/app.h"
#include "support/world_files.h"

class ScreenLoopTest : public GameTest {
 protected:
  ScreenLoopTest() {
    scratch.write("kelvaran.lgo", "logo\n");
    for (int zone = 1; zone <= 2; ++zone) writeZone(scratch, zone, ZoneFile{});
  }
};

TEST_F(ScreenLoopTest, ANewPlayerCreatesQuitsAndLeavesTheCharacterFile) {
  keys({"x"});          // logo
  typeText("Bob\rdk");  // name, Dobri, Thornak
  keys({escPress});     // quit on the zone screen
  RunResult result = run([] { runGame(1); });
  EXPECT_EQ(result.outcome, Outcome::Returned);
  std::string expected =
      "Bob\r\n3\r\n5\r\n50\r\n50\r\n25\r\n25\r\n0\r\n0\r\n1\r\n16\r\n16\r\n16\r\n16\r\n16\r\n"
      "0\r\n0\r\n1\r\n1\r\n2\r\n6\r\n50\r\n0\r\n0\r\n40\r\n13\r\n1\r\n1\r\n";
  // The 28 lines above and these 14 zeros make the 42 lines of a full character file.
  for (int slot = 0; slot < 14; ++slot) expected += "0\r\n";
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT"), expected);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "NET"));
  EXPECT_EQ(trimmedRow(0), "");
}

TEST_F(ScreenLoopTest, TheNextStartPutsTheCharacterBackWhereItWas) {
  keys({"x"});
  typeText("Ann\rhw");
  // From the start at 40, 13 two steps east and one south lead to 42, 14, the position checked at
  // the end.
  keys({"d", "d", "s", escPress});
  seedRandom(1);
  run([] { runGame(seedForQuietSteps(3)); });
  // Clears the state in memory, so the values checked below can only come from the saved file.
  resetGameState();
  keys({"x", "q"});
  run([] { runGame(7); });
  EXPECT_EQ(game.name, "Ann");
  EXPECT_EQ(game.posX, 42);
  EXPECT_EQ(game.posY, 14);
  EXPECT_EQ(game.zoneId, 1);
}

TEST_F(ScreenLoopTest, AHandOverFromATownComesBackToTheTown) {
  TownFile town;
  writeTown(scratch, 1, town);
  // This save has 28 lines ended by a bare \n, where a quit writes 42 ended by \r\n; the game must
  // load it all the same.
  scratch.write("SAVE/VELLMOR.DAT",
                "Bob\n0\n0\n50\n50\n25\n25\n0\n0\n1\n16\n16\n16\n16\n16\n0\n0\n1\n1\n2\n6\n50\n"
                "0\n0\n40\n13\n1\n1\n");
  ZoneFile zone;
  // Map cells lie two below the position on both axes: row 11, column 39 is position 41, 13, one
  // step from the saved 40, 13.
  zone.rows[11][39] = 'T';  // east of the start
  writeZone(scratch, 1, zone);
  ScreenRecorder seen(backend);
  keys({"x", "d", "?", "x", "w", escPress, "q"});
  run([] { runGame(seedForQuietSteps(1)); });
  // logo, zone, town, help, town again (fresh), a step, the zone after leaving
  ASSERT_GE(seen.size(), 7u);
  EXPECT_EQ(seen.row(3, 1, 1, 13), " Help Screen:");
  EXPECT_EQ(seen.row(4, 24, 1, 22), "Current City: Testburg");
  EXPECT_EQ(seen.row(6, 24, 1, 22), "Current Zone: Testland");
  EXPECT_EQ(game.posX, 41);
  EXPECT_EQ(game.posY, 13);
}

// Opponents of a player with maximum hp 1 die on the first attack; the
// experience already at the threshold makes the win a level-up.
TEST_F(ScreenLoopTest, CtrlPShowsTheMessagesOfAWonFightAndItsLevelUp) {
  makeDefaultCharacter();
  game.maxHp = 1;
  game.experience = 1000;
  ScreenRecorder seen(backend);
  // Six keys give seven screens, one for each key read: Ctrl-P on the fifth opens the log, seen at
  // index 5, and q closes it, so index 6 is the zone, where the script runs out.
  keys({functionKeyPress(2), "x", "a", "x", "\x10", "q"});
  run([] { runScreens(Screen::Zone); });
  ASSERT_EQ(seen.size(), 7u);
  const std::size_t log = 5;
  EXPECT_EQ(seen.row(log, 1, 0, 14), "  Message Log:");
  std::vector<std::string> shown;
  for (int row = 3; row <= 22 && seen.row(log, row, 0, 2) == "  "; ++row) {
    std::string text = seen.row(log, row, 2, 78);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the whole text is
    // erased and the row skipped.
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) shown.push_back(text);
  }
  ASSERT_GE(shown.size(), 6u);
  EXPECT_EQ(shown.front(), "You land a killing blow on a savage bunny!");
  EXPECT_EQ(shown[1], "You win the battle!");
  const std::vector<std::string> levelUp(shown.end() - 4, shown.end());
  EXPECT_EQ(levelUp[0], "You gain a level!");
  EXPECT_EQ(levelUp[1], formatText("You gain %d hp!", game.levelHpGain));
  EXPECT_EQ(levelUp[2], formatText("You gain %d mp!", game.levelMpGain));
  EXPECT_EQ(levelUp[3], "Your stats increase!");
  EXPECT_EQ(seen.row(6, 0, 1, 19), " Quenmarl Ashreach!");  // back on the zone screen
}

// A screen that called the next one instead of returning to the loop would deepen the stack with
// every hand-over, so the long run would read its keys deeper than the short one.
TEST_F(ScreenLoopTest, HandOversLeaveTheCallDepthWhereItWas) {
  makeDefaultCharacter();
  game.zoneId = 1;
  auto handOvers = [&](int count) {
    for (int i = 0; i < count; ++i) keys({"?", "x"});  // the help screen and back
  };
  handOvers(1000);
  run([] { runScreens(Screen::Zone); });
  std::size_t depthAfterFew = backend.deepestKeyRead();
  handOvers(100000);
  run([] { runScreens(Screen::Zone); });
  // The scripts hold 2,000 and 200,000 keys, so the short run alone cannot reach this count.
  EXPECT_GT(backend.keysRead(), 200000u);
  EXPECT_EQ(backend.deepestKeyRead(), depthAfterFew);
}
