/*
 * Drives the setup screen with scripted keys and checks both what it shows and what it changes.
 * One group of tests sets the options directly, draws the screen without keys and compares text
 * and colour. The other queues keys, lets the screen return, and compares the options before and
 * after. A visit takes one key, except that 5 opens a number picker which reads a second.
 */
#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"

class SetupScreenTest : public GameTest {
 protected:
  SetupScreenTest() { makeDefaultCharacter(); }

  // Queues the keys and runs one whole visit; the screen must return by itself, so the keys have
  // to be enough to leave it.
  Screen runSetup(const std::vector<std::string>& presses) {
    keys(presses);
    Screen handedTo = Screen::None;
    EXPECT_EQ(run([&] { handedTo = showSetupScreen(); }).outcome, Outcome::Returned);
    return handedTo;
  }
};

struct OptionLine {
  int row;
  const char* text;
  int attribute;
};

struct SetupLinesCase {
  int pet, showName;
  OptionLine lines[4];
};

TEST_F(SetupScreenTest, ShowsTheSettingInEffectInWhiteAndTheOtherInGrey) {
  // The setting in effect has its number in parentheses and attribute 15, the other has blanks and
  // 8. The capital in "Names" also follows the setting: both name lines have it when names are on,
  // neither when they are off.
  const SetupLinesCase cases[] = {
      {1,
       1,
       {{3, " 1  Disable pets", 8},
        {4, "(2) Enable pets", 15},
        {6, " 3  Disable Names", 8},
        {7, "(4) Enable Names", 15}}},
      {0,
       0,
       {{3, "(1) Disable pets", 15},
        {4, " 2  Enable pets", 8},
        {6, "(3) Disable names", 15},
        {7, " 4  Enable names", 8}}},
      // Any pet index but 1 reads as pets off here.
      {7,
       1,
       {{3, "(1) Disable pets", 15},
        {4, " 2  Enable pets", 8},
        {6, " 3  Disable Names", 8},
        {7, "(4) Enable Names", 15}}},
  };
  game.zone.name = "Frostmeere";
  for (const SetupLinesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pet " << c.pet << ", showName " << c.showName);
    game.pet = c.pet;
    game.showName = c.showName;
    ASSERT_EQ(run([] { showSetupScreen(); }).outcome, Outcome::ScriptUsedUp);
    EXPECT_EQ(rowText(1, 1, 14), " Setup Screen:");
    EXPECT_EQ(rowText(24, 1, 24), "Current Zone: Frostmeere");
    for (const OptionLine& line : c.lines) {
      EXPECT_EQ(trimmedRow(line.row), std::string("   ") + line.text);
      expectAttr(3, line.row, std::string(line.text).size(), line.attribute);
    }
    EXPECT_EQ(trimmedRow(9), "    5  Set Network ID #");
    // The current network number stands on its own row below the option that changes it.
    EXPECT_EQ(trimmedRow(10), "       1");
    expectAttr(3, 9, 20, 15);
    expectAttr(3, 10, 5, 15);
    // Row 12 is where the number picker appears, so it must stay blank until 5 is pressed.
    for (int row : {2, 5, 8, 11, 12, 13, 23}) EXPECT_EQ(trimmedRow(row), "") << "row " << row;
  }
}

struct SetupKeyCase {
  std::vector<std::string> presses;
  int pet, showName, networkId;  // before
  int petAfter, showNameAfter, networkIdAfter;
};

TEST_F(SetupScreenTest, EachKeyMakesItsOneChangeAndReturnsToTheZone) {
  // In the picker 0 stands for 10, and a key that is no digit keeps the number: with 4 set, "5"
  // then "k" leaves 4. Pressing 2 with pet index 5 stores 1, so the former index is lost.
  const SetupKeyCase cases[] = {
      {{"1"}, 1, 1, 1, 0, 1, 1},
      {{"1"}, 0, 1, 1, 0, 1, 1},  // the key of the setting in effect stores it again
      {{"2"}, 0, 1, 1, 1, 1, 1},
      {{"2"}, 5, 1, 1, 1, 1, 1},
      {{"3"}, 1, 1, 1, 1, 0, 1},
      {{"4"}, 1, 0, 1, 1, 1, 1},
      {{"4"}, 1, 1, 1, 1, 1, 1},
      {{"5", "0"}, 1, 1, 1, 1, 1, 10},
      {{"5", "7"}, 1, 1, 1, 1, 1, 7},
      {{"5", "1"}, 1, 1, 4, 1, 1, 1},
      {{"5", "k"}, 1, 1, 4, 1, 1, 4},
      {{"5", escPress}, 1, 1, 4, 1, 1, 4},
      {{"x"}, 1, 1, 1, 1, 1, 1},
      {{"6"}, 0, 0, 3, 0, 0, 3},
  };
  for (const SetupKeyCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "keys " << c.presses[0] << (c.presses.size() > 1 ? c.presses[1] : ""));
    // All three options are set again for each case, because the case before may have changed
    // them.
    game.pet = c.pet;
    game.showName = c.showName;
    game.networkId = c.networkId;
    game.inTown = 0;
    EXPECT_EQ(runSetup(c.presses), Screen::Zone);
    EXPECT_EQ(game.pet, c.petAfter);
    EXPECT_EQ(game.showName, c.showNameAfter);
    EXPECT_EQ(game.networkId, c.networkIdAfter);
    // No key may be left over, or the screen that follows would take it as its own input.
    EXPECT_TRUE(consoleState().pendingKeys.empty());
    for (int row = 0; row < screenHeight; ++row) ASSERT_EQ(trimmedRow(row), "") << "row " << row;
    EXPECT_EQ(attrAt(1, 1), 15);
  }
}

TEST_F(SetupScreenTest, TheNumberPickerAppearsUnderTheStillShownSetupLines) {
  // Only the first key is queued, so the run stops while the picker waits for its digit and the
  // screen can be examined.
  keys({"5"});
  ASSERT_EQ(run([] { showSetupScreen(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(trimmedRow(12), "       1 2 3 4 5 6 7 8 9 0");
  expectAttr(7, 12, 19, 15);
  EXPECT_EQ(trimmedRow(3), "    1  Disable pets");
  EXPECT_EQ(trimmedRow(10), "       1");
}

TEST_F(SetupScreenTest, ANewNetworkNumberShowsOnTheNextVisit) {
  // The first visit ends with a cleared screen, so the 10 read below must come from the stored
  // number.
  runSetup({"5", "0"});
  ASSERT_EQ(run([] { showSetupScreen(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(trimmedRow(10), "       10");
}

TEST_F(SetupScreenTest, AnExtendedKeyChangesNothingAndLeavesItsSecondByte) {
  // F1's prefix byte is the key; its second byte (59, ";") waits for the zone screen.
  EXPECT_EQ(runSetup({functionKeyPress(1)}), Screen::Zone);
  EXPECT_EQ(game.pet, 1);
  EXPECT_EQ(game.showName, 1);
  EXPECT_EQ(game.networkId, 1);
  // Setup reads a single byte, so the two-byte key ends the visit as an unknown key and all three
  // options keep their defaults.
  ASSERT_EQ(consoleState().pendingKeys.size(), 1u);
  EXPECT_EQ(consoleState().pendingKeys.front(), 59);
}
