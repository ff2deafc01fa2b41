/*
 * Covers what happens before play begins: the random number sequence, the defaults of a new
 * character, the logo screen and the entry into a zone. The logo tests write kelvaran.lgo to the
 * scratch folder, then look at the loaded lines or at the frames recorded while the screen waited
 * for a key. The last test runs the whole of startUp, which needs both a save and a logo in place.
 */
#include "support/harness.h"

class StartupTest : public GameTest {};

TEST_F(StartupTest, RandomNumberFollowsItsRecurrence) {
  // The results match state * 214013 + 2531011 with the low 16 bits dropped: seed 1 gives 2745024,
  // and 2745024 / 65536 is 41.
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
  // Skips the five bytes of "Kim\r\n", so the text starts at the race, 4, followed by class 0.
  EXPECT_EQ(
      characterText().substr(5),
      "4\r\n0\r\n50\r\n50\r\n25\r\n25\r\n0\r\n0\r\n1\r\n16\r\n16\r\n16\r\n"
      "16\r\n16\r\n0\r\n0\r\n1\r\n1\r\n2\r\n6\r\n50\r\n0\r\n0\r\n40\r\n"
      "13\r\n1\r\n1\r\n" +
          [] {
            std::string zeros;
            for (int i = 0; i < 14; ++i) zeros += "0\r\n";
            return zeros;
          }());
}

TEST_F(StartupTest, LogoIsDrawnInBlueWithThePromptOnRow24) {
  std::string logo;
  for (int i = 0; i < 30; ++i)
    logo += i == 23 || i == 24 ? "\r\n" : "line " + std::to_string(i) + " 100%\r\n";
  scratch.write("kelvaran.lgo", logo);
  keys({"x"});
  ScreenRecorder seen(backend);
  run([] { showLogoScreen(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.row(0, 0), std::string(80, ' '));
  EXPECT_EQ(seen.row(0, 1, 0, 13), " line 0 100% ");
  EXPECT_EQ(seen.row(0, 23, 0, 14), " line 22 100% ");
  EXPECT_EQ(seen.row(0, 24, 1, 52), std::string(27, ' ') + "Press any key to continue");
  EXPECT_EQ(seen.attr(0, 1, 1), 9);
  EXPECT_EQ(seen.attr(0, 30, 24), 15);
  EXPECT_FALSE(consoleState().cursorVisible);
  EXPECT_EQ(trimmedRow(1), "");  // cleared after the key
}

TEST_F(StartupTest, LogoLinesFollowTheReaderLimits) {
  // The 100-character line is cut to 79 and ends the reading, so "third" never arrives, just as an
  // overlong name empties the rest of a save.
  std::string logo = "first\r\n" + std::string(100, 'x') + "\nthird\n";
  scratch.write("kelvaran.lgo", logo);
  run([] { loadLogo(); });
  EXPECT_EQ(game.logoLines[0], "first");
  EXPECT_EQ(game.logoLines[1], std::string(79, 'x'));
  EXPECT_EQ(game.logoLines[2], "");
}

TEST_F(StartupTest, LogoControlBytesAndConversionsAreGlyphs) {
  // These bytes would change the colour, act as format conversions or ring the bell if anything
  // interpreted them; each must take up one cell instead.
  scratch.write("kelvaran.lgo", "\x1b[31m%s%n\x07\x01\n");
  keys({"x"});
  ScreenRecorder seen(backend);
  run([] { showLogoScreen(); });
  EXPECT_EQ(seen.row(0, 1, 1, 11), "\x1b[31m%s%n\x07\x01");
}

TEST_F(StartupTest, MissingLogoShowsTheErrorAndWaits) {
  // Two keys are needed: one leaves the error message, the other the usual prompt on a screen
  // whose row 1 is blank again.
  keys({"x", "y"});
  ScreenRecorder seen(backend);
  run([] { showLogoScreen(); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.row(0, 0), std::string(80, ' '));
  EXPECT_EQ(seen.row(0, 1, 0, 38), "***** Error Opening KELVARAN.LGO *****");
  EXPECT_EQ(seen.row(1, 1), std::string(80, ' '));
  EXPECT_EQ(seen.row(1, 24, 1, 52), std::string(27, ' ') + "Press any key to continue");
}

TEST_F(StartupTest, StartUpEntersTheSavedZoneOrTheDefault) {
  // A saved zone of 0 means none, so the default zone 2 is entered.
  struct Case {
    std::string zoneLine;
    int zone;
  } cases[] = {{"7", 7}, {"0", 2}, {"14", 14}};
  for (const Case& c : cases) {
    std::string file = "Bob\n";
    for (int line = 2; line <= 42; ++line) file += (line == 28 ? c.zoneLine : "1") + "\n";
    scratch.write("SAVE/VELLMOR.DAT", file);
    scratch.write("kelvaran.lgo", "logo\n");
    HeadlessBackend script({"x"});
    resetGameState();
    runGameCode([] { startUp(1); });
    EXPECT_EQ(game.zoneId, c.zone) << c.zoneLine;
    EXPECT_EQ(game.posX, 1);
    // The file holds neither 40 nor 2, so prevX and netSlot are set by startUp and not by loading.
    EXPECT_EQ(game.prevX, 40);
    EXPECT_EQ(game.netSlot, 2);
    EXPECT_EQ(consoleState().title, "Brindlewick Annals");
  }
}
