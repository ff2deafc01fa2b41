/*
 * Checks the help page in two states: drawn and waiting for a key, then left by one. The first
 * test compares the frame, the listed lines and the blank rows between them; the second checks the
 * cleared screen and that the town flag alone decides which screen follows.
 */
#include <map>

#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"

class HelpScreenTest : public GameTest {};

TEST_F(HelpScreenTest, ListsTheZoneKeysInWhiteUnderTheMenuFrame) {
  game.zone.name = "Gloamfen";
  ASSERT_EQ(run([] { showHelpScreen(); }).outcome, Outcome::ScriptUsedUp);

  EXPECT_EQ(rowText(0, 1, 20), " Quenmarl Ashreach! ");
  EXPECT_EQ(rowText(1, 1, 13), " Help Screen:");
  EXPECT_EQ(attrAt(1, 1), 31);
  EXPECT_EQ(rowText(24, 1, 22), "Current Zone: Gloamfen");
  // Keyed by screen row, so a row without an entry is one that must be blank, such as 7 and 13
  // between the groups.
  const std::map<int, std::string> lines = {
      {3, " F1 for Setup"},
      {4, " F2 for Fight Test"},
      {5, " F3 for Shop screen"},
      {6, " F4 to drop an item (5% chance)"},
      {8, " L to load maps"},
      {9, " C for Char Info screen"},
      {10, " E for Equipment screen"},
      {11, " I for Inventory screen"},
      {12, " U for Potion Screen"},
      {14, " N for Network Info Screen"},
      {15, " Z to read net file"},
  };
  for (int row = 2; row <= 23; ++row) {
    auto line = lines.find(row);
    if (line == lines.end()) {
      EXPECT_EQ(trimmedRow(row), "") << "row " << row;
      continue;
    }
    EXPECT_EQ(trimmedRow(row), " " + line->second) << "row " << row;
    expectAttr(1, row, line->second.size(), 15);
  }
}

TEST_F(HelpScreenTest, AnyKeyClearsAndHandsBackToTheMapScreen) {
  for (auto [inTown, next] : {std::pair{1, Screen::Town}, {0, Screen::Zone}}) {
    game.inTown = inTown;
    keys({"x"});
    Screen handedTo = Screen::None;
    ASSERT_EQ(run([&] { handedTo = showHelpScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(handedTo, next);
    EXPECT_EQ(game.inTown, inTown);
    for (int row = 0; row < screenHeight; ++row) EXPECT_EQ(trimmedRow(row), "") << "row " << row;
    // This cell had the heading's attribute 31, so 15 shows that colours were reset along with the
    // text.
    EXPECT_EQ(attrAt(1, 1), 15);
  }
}
