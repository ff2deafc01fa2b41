/*
 * Covers the network character panel and the slot row that leads to it. The slot picker stores its
 * choice in the game state and hands over to the panel, which reads the slot back as its network
 * ID. Tests either leave the script empty to inspect what is drawn over the map, or queue one key
 * to see which screen follows.
 */
#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"

class NetworkViewTest : public GameTest {
 protected:
  NetworkViewTest() {
    makeDefaultCharacter();
    fillScreenWithMap();
  }
  void showPanel() {
    ASSERT_EQ(run([] { showNetworkCharacter(); }).outcome, Outcome::ScriptUsedUp);
  }
  static std::string panelRow(int row) { return rowText(row, 49, 29); }
  Screen pickSlot(const std::string& press) {
    keys({press});
    Screen handedTo = Screen::None;
    // EXPECT is used because an ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(run([&] { handedTo = pickNetworkSlot(); }).outcome, Outcome::Returned);
    return handedTo;
  }
};

TEST_F(NetworkViewTest, ThePanelShowsTheEmptyNetworkCharacterOverTheMap) {
  showPanel();
  // Zero is a valid index for race, class and pet, so even an empty character shows a name for
  // each.
  const std::string expected[] = {
      boxTop("Network Character Info"),
      boxed("Name :"),
      boxed("Race : Hovan"),
      boxed("Class: Wendrak"),
      boxed("Pet  : ~ Snake"),
      boxed("Level: 0"),
      boxed("Exp  : 0"),
      boxed("Gold : 0"),
      boxed("HP: 0     MP: 0     AC: 0"),
      boxed("X: 0  Y:0"),
      boxed("Network ID: 2"),
      boxBottom(),
  };
  std::vector<DrawnSpan> drawn;
  for (int row = 3; row <= 14; ++row) {
    EXPECT_EQ(panelRow(row), expected[row - 3]) << "row " << row;
    expectAttr(49, row, 29, 15);
    drawn.push_back({row, 49, 77});
  }
  expectMapKeptOutside(drawn);
}

TEST_F(NetworkViewTest, TheRaceNameTakesTheRaceColourTheClassStaysWhite) {
  game.net.netRace = 2;
  game.net.netClass = 3;
  showPanel();
  EXPECT_EQ(panelRow(5), boxed("Race : Gralt"));
  EXPECT_EQ(panelRow(6), boxed("Class: Rusko"));
  expectAttr(49, 5, 7, 15);
  // The coloured part starts at the blank before the name and covers 21 cells, 56 to 76, leaving
  // the border at 77 white.
  expectAttr(56, 5, 21, 13);
  expectAttr(77, 5, 1, 15);
  expectAttr(49, 6, 29, 15);
}

TEST_F(NetworkViewTest, TheSlotRowSitsOverTheMapAndHandsOverToThePanel) {
  ASSERT_EQ(run([] { pickNetworkSlot(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(rowText(10, 7, 23), "[ 1 2 3 4 5 6 7 8 9 0 ]");
  expectAttr(7, 10, 23, 15);
  expectMapKeptOutside({{10, 7, 29}});
}

TEST_F(NetworkViewTest, ADigitPicksTheSlotAnyOtherKeyKeepsIt) {
  // The order matters, since each case starts from the slot the one before it left: "9" sets 9,
  // then three other keys must keep it. The digit 0 picks slot 10.
  const std::pair<std::string, int> cases[] = {
      {"0", 10}, {"1", 1}, {"9", 9}, {"z", 9}, {"N", 9}, {escPress, 9}, {"5", 5},
  };
  for (const auto& [press, slot] : cases) {
    EXPECT_EQ(pickSlot(press), Screen::NetworkCharacter);
    EXPECT_EQ(game.netSlot, slot) << "key " << press;
  }
}

TEST_F(NetworkViewTest, TheChosenSlotShowsOnThePanelAndStays) {
  pickSlot("0");
  showPanel();
  EXPECT_EQ(panelRow(13), boxed("Network ID: 10"));
  // Leaving the panel by a key and opening it again must not reset the slot.
  keys({"x"});
  run([] { showNetworkCharacter(); });
  showPanel();
  EXPECT_EQ(panelRow(13), boxed("Network ID: 10"));
}

TEST_F(NetworkViewTest, AnyKeyClearsAndHandsBackToTheMapScreen) {
  for (auto [inTown, next] : {std::pair{1, Screen::Town}, {0, Screen::Zone}}) {
    fillScreenWithMap();
    game.inTown = inTown;
    keys({"x"});
    Screen handedTo = Screen::None;
    ASSERT_EQ(run([&] { handedTo = showNetworkCharacter(); }).outcome, Outcome::Returned);
    EXPECT_EQ(handedTo, next);
    for (int row = 0; row < screenHeight; ++row) ASSERT_EQ(trimmedRow(row), "") << "row " << row;
  }
}
