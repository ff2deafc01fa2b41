/*
 * Runs the map loading screen on scripted keys and checks what it draws, which zone it stores in
 * the game state and which screen it hands over to. The fixture prepares a character and a named
 * current zone. Tests either let the script run out, so the drawn list can be read, or call
 * runMapLoading, which answers with one press and returns the next screen.
 */
#include <tuple>

#include "support/harness.h"
#include "world/world.h"

class MapLoadingTest : public GameTest {
 protected:
  MapLoadingTest() {
    makeDefaultCharacter();
    game.zone.name = "The Saltmar";
  }
  Screen runMapLoading(const std::string& press) {
    keys({press});
    // Stays None if the run ends before the screen returns, so a caller expecting Zone fails too.
    Screen handedTo = Screen::None;
    EXPECT_EQ(run([&] { handedTo = mapLoadingScreen(); }).outcome, Outcome::Returned);
    return handedTo;
  }
};

TEST_F(MapLoadingTest, ListsTheTenZonesUnderTheFrame) {
  // A leftover mark on row 20, which must be blank below: the screen has to clear what was there
  // before.
  cellAt(40, 20) = Cell{'#', 2};
  // With no keys scripted the run ends at the key read, leaving the list on the screen.
  ASSERT_EQ(run([] { mapLoadingScreen(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(rowText(0, 1, 20), " Quenmarl Ashreach! ");
  EXPECT_EQ(rowText(1, 1, 20), " Map Loading Screen:");
  for (int column = 1; column <= 20; ++column) ASSERT_EQ(attrAt(column, 1), 31);
  EXPECT_EQ(rowText(24, 1, 25), "Current Zone: The Saltmar");
  const char* const lines[] = {" A - The Saltmar",        " B - Gloamfen",
                               " C - Amberly Reach",      " D - Cindermoor Fens",
                               " E - Kesselry Uplands",   " F - Frostmeere",
                               " G - The Redwaste",       " H - Ashen Blightmarches",
                               " I - Wendmoor Lowridges", " J - Greywilders"};
  for (int i = 0; i < 10; ++i) {
    const std::string line = lines[i];
    EXPECT_EQ(trimmedRow(3 + i), "   " + line);
    for (std::size_t k = 0; k < line.size(); ++k)
      ASSERT_EQ(attrAt(3 + static_cast<int>(k), 3 + i), 15);
  }
  for (int row : {2, 13, 20, 23}) EXPECT_EQ(trimmedRow(row), "") << "row " << row;
  EXPECT_EQ(game.zoneId, 0);  // set before the key is read
}

TEST_F(MapLoadingTest, LettersAToJChooseTheirZoneAnyOtherKeyTheEmptyZone) {
  const std::pair<std::string, int> cases[] = {
      {"A", 1}, {"a", 1}, {"b", 2}, {"B", 2},      {"e", 5}, {"j", 10}, {"J", 10},
      {"K", 0}, {"k", 0}, {"@", 0}, {escPress, 0}, {"0", 0}, {"1", 0},  {"9", 0},
  };
  for (const auto& [press, zone] : cases) {
    // No case expects 4, so a screen that left the old zone in place would fail, also for the keys
    // that give 0.
    game.zoneId = 4;
    EXPECT_EQ(runMapLoading(press), Screen::Zone);
    EXPECT_EQ(game.zoneId, zone) << "key " << press;
    EXPECT_EQ(rowText(1, 1, 21), std::string(21, ' '));
    EXPECT_EQ(attrAt(1, 1), 15);
  }
}

TEST_F(MapLoadingTest, AnExtendedKeyIsAnOtherKeyAndLeavesItsSecondByte) {
  for (const std::string& press : {keyUpPress, functionKeyPress(1)}) {
    // The round before leaves its second byte queued; without this the next run would read that
    // byte first.
    consoleState().pendingKeys.clear();
    game.zoneId = 3;
    EXPECT_EQ(runMapLoading(press), Screen::Zone);
    EXPECT_EQ(game.zoneId, 0);
    ASSERT_EQ(consoleState().pendingKeys.size(), 1u);
    EXPECT_EQ(consoleState().pendingKeys.front(), static_cast<std::uint8_t>(press[1]));
  }
}

TEST_F(MapLoadingTest, ThePositionIsKept) {
  // Four different values, so a swapped or reset field shows up.
  game.posX = 40;
  game.posY = 13;
  game.prevX = 39;
  game.prevY = 12;
  game.inTown = 0;
  runMapLoading("C");
  EXPECT_EQ(game.zoneId, 3);
  EXPECT_EQ(std::tuple(game.posX, game.posY, game.prevX, game.prevY, game.inTown),
            std::tuple(40, 13, 39, 12, 0));
}
