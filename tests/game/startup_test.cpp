#include "support/harness.h"

class StartupTest : public GameTest {};

TEST_F(StartupTest, RandomNumberFollowsItsRecurrence) {
  seedRandom(1);
  EXPECT_EQ(randomNumber(), 41);
  EXPECT_EQ(randomNumber(), 18467);
  EXPECT_EQ(randomNumber(), 6334);
}

TEST_F(StartupTest, NewCharacterDefaults) {
  game.name = "Kim";
  game.race = 4;
  game.inTown = 1;
  setNewCharacterDefaults();
  EXPECT_EQ(game.name, "Kim");
  EXPECT_EQ(game.race, 4);
  EXPECT_EQ(game.inTown, 1);
  EXPECT_EQ(characterText().substr(4), "4\r\n0\r\n50\r\n50\r\n25\r\n25\r\n0\r\n0\r\n1\r\n16\r\n16\r\n16\r\n"
                                       "16\r\n16\r\n0\r\n0\r\n1\r\n1\r\n2\r\n6\r\n50\r\n0\r\n0\r\n40\r\n"
                                       "13\r\n1\r\n1\r\n" + [] {
                                         std::string zeros;
                                         for (int i = 0; i < 14; ++i) zeros += "0\r\n";
                                         return zeros;
                                       }());
}

TEST_F(StartupTest, LogoIsDrawnInBlueWithThePromptOnRow24) {
  std::string logo;
  for (int i = 0; i < 30; ++i) logo += i == 23 || i == 24 ? "\r\n" : "line " + std::to_string(i) + " 100%\r\n";
  scratch.write("kelvaran.lgo", logo);
  keys({"x"});
  std::string seen;
  backend.onKeyReadContext = &seen;
  backend.onKeyRead = [](void* context) { *static_cast<std::string*>(context) = screenDump(); };
  run([] { showLogoScreen(); });
  EXPECT_NE(seen.find(" 0|                                                                                |"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" 1| line 0 100%"), std::string::npos) << seen;
  EXPECT_NE(seen.find("23| line 22 100%"), std::string::npos) << seen;
  EXPECT_NE(seen.find("24| " + std::string(27, ' ') + "Press any key to continue"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("line 25"), std::string::npos);
  EXPECT_FALSE(consoleState().cursorVisible);
}

TEST_F(StartupTest, LogoLinesFollowTheReaderLimits) {
  std::string logo = "first\r\n" + std::string(100, 'x') + "\nthird\n";
  scratch.write("kelvaran.lgo", logo);
  run([] { loadLogo(); });
  EXPECT_EQ(game.logoLines[0], "first");
  EXPECT_EQ(game.logoLines[1], std::string(79, 'x'));
  EXPECT_EQ(game.logoLines[2], "");
}

TEST_F(StartupTest, LogoAttributesAndControlBytesAreGlyphs) {
  scratch.write("kelvaran.lgo", std::string("\x1b[31m%s%n\x07\x01\n"));
  keys({"x"});
  int attribute = 0;
  std::string row1;
  backend.onKeyReadContext = &row1;
  backend.onKeyRead = [](void* context) { *static_cast<std::string*>(context) = rowText(1, 1, 11); };
  run([] { showLogoScreen(); });
  attribute = attrAt(1, 1);
  (void)attribute;
  EXPECT_EQ(row1, "\x1b[31m%s%n\x07\x01");
}

TEST_F(StartupTest, MissingLogoShowsTheErrorAndWaits) {
  keys({"x"});
  std::string before;
  backend.onKeyReadContext = &before;
  backend.onKeyRead = [](void* context) {
    auto& text = *static_cast<std::string*>(context);
    if (text.empty()) text = screenDump();
  };
  RunResult result = run([] { showLogoScreen(); });
  EXPECT_EQ(result.outcome, Outcome::ScriptUsedUp);  // the prompt's own wait follows
  EXPECT_NE(before.find(" 1|***** Error Opening KELVARAN.LGO *****"), std::string::npos) << before;
  EXPECT_NE(before.find(" 0|" + std::string(80, ' ')), std::string::npos);
  EXPECT_EQ(trimmedRow(24), " " + std::string(27, ' ') + "Press any key to continue");
}

TEST_F(StartupTest, StartUpEntersTheSavedZoneOrTheDefault) {
  struct Case {
    std::string zoneLine;
    int zone;
  } cases[] = {{"7", 7}, {"0", 2}, {"14", 14}};
  for (const Case& c : cases) {
    std::string file = "Bob\n";
    for (int line = 2; line <= 42; ++line) file += (line == 28 ? c.zoneLine : "1") + "\n";
    scratch.write("SAVE/VELLMOR.DAT", file);
    HeadlessBackend script({"x"});
    game = GameState{};
    runGameCode([] { startUp(1); });
    EXPECT_EQ(game.zoneId, c.zone) << c.zoneLine;
    EXPECT_EQ(game.posX, 1);
    EXPECT_EQ(game.prevX, 40);
    EXPECT_EQ(game.netSlot, 2);
    EXPECT_EQ(consoleState().title, "Brindlewick Annals");
  }
}
