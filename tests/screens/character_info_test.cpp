/*
 * Draws the character panel over a screen prefilled with map cells and compares the text, the
 * colours and the surrounding cells with what is expected. A test sets fields of the shared game
 * state, runs the panel, then reads the screen back. With no key scripted, the run ends when the
 * panel asks for one, so the drawn panel is still there to examine. The last test scripts a key
 * and checks the cleared screen and the screen handed on to.
 */
#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"

class CharacterInfoTest : public GameTest {
 protected:
  CharacterInfoTest() {
    makeDefaultCharacter("Bob");
    fillScreenWithMap();
  }
  void showPanel() {
    ASSERT_EQ(run([] { showCharacterInfo(); }).outcome, Outcome::ScriptUsedUp);
  }
  // A panel line is 27 inner cells and two borders, 29 in all. Row 5, the race line, has one blank
  // after its border, so 30 cells are read there.
  static std::string panelRow(int row) { return rowText(row, 4, row == 5 ? 30 : 29); }
};

TEST_F(CharacterInfoTest, ANewCharacterSheetOverTheMap) {
  showPanel();
  const std::string expected[] = {
      boxTop("Character Info"),
      boxed("Name : Bob"),
      boxed("Race : Hovan") + " ",
      boxed("Class: Wendrak"),
      boxed("Pet  : \xE0 Fish"),
      boxed("Level: 1"),
      boxed("Exp  : 0      To Lvl: 1000"),
      boxed("Gold : 50"),
      boxed("HP: 50    MP: 25    AC: 2"),
      boxed("X: 40 Y:13"),
      boxed("Network ID: 1"),
      boxed("Str  : 16"),
      boxed("Agi  : 16"),
      boxed("Sta  : 16"),
      boxed("Int  : 16"),
      boxed("Spi  : 16"),
      boxBottom(),
  };
  for (int row = 3; row <= 19; ++row) EXPECT_EQ(panelRow(row), expected[row - 3]) << "row " << row;

  std::vector<DrawnSpan> drawn;
  // Both ends of a span count: 4 to 32 are the 29 cells of a line, and row 5 ends at 33 for its
  // extra blank.
  for (int row = 3; row <= 19; ++row) drawn.push_back({row, 4, row == 5 ? 33 : 32});
  expectMapKeptOutside(drawn);
}

TEST_F(CharacterInfoTest, RaceAndClassNamesInTheirColoursTheRestWhite) {
  struct Case {
    int race, charClass;
    const char *raceName, *className;
    int raceColor, classColor;
  };
  const Case cases[] = {
      {1, 9, "Nyth Kari", "Seln Varokai", 10, 4},
      {7, 6, "Varsil", "Sethul", 6, 1},
      {0, 0, "Hovan", "Wendrak", 15, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raceName);
    game.race = c.race;
    game.charClass = c.charClass;
    showPanel();
    EXPECT_EQ(panelRow(5), boxed(std::string("Race : ") + c.raceName) + " ");
    EXPECT_EQ(panelRow(6), boxed(std::string("Class: ") + c.className));
    for (int row = 3; row <= 19; ++row)
      for (int column = 4; column <= (row == 5 ? 33 : 32); ++column) {
        int want = 15;
        // The colour begins on the blank before the name, at column 11, and runs to the last inner
        // cell, 31. Borders and label stay white.
        if (column >= 11 && column <= 31 && row == 5) want = c.raceColor;
        if (column >= 11 && column <= 31 && row == 6) want = c.classColor;
        ASSERT_EQ(attrAt(column, row), want) << "cell (" << column << ", " << row << ")";
      }
  }
}

TEST_F(CharacterInfoTest, ThePetLineReadsTheIndex) {
  // Index 0 is a real pet, so having none needs the negative value -1.
  const std::pair<int, std::string> cases[] = {
      {1, boxed("Pet  : \xE0 Fish")},
      {0, boxed("Pet  : ~ Snake")},
      {-1, boxed("Pet  : None")},
      {8, boxed("Pet  : \xEC"
                " Arachnid")},
  };
  for (const auto& [pet, line] : cases) {
    game.pet = pet;
    showPanel();
    EXPECT_EQ(panelRow(7), line) << "pet " << pet;
  }
}

TEST_F(CharacterInfoTest, WideValuesPushTheirBorderRight) {
  // The experience to level is a thousand per level, here 2147483000, which still fits an int; one
  // level more would not.
  game.level = 2147483;
  game.experience = 123456;
  game.gold = -2147483647 - 1;
  game.hp = 1234567;
  game.armorItem = 5;
  game.posX = 100;
  game.posY = 7;
  game.networkId = 10;
  game.strength = 12345;
  showPanel();
  EXPECT_EQ(panelRow(8), boxed("Level: 2147483"));
  // The border is a separate literal because a hex escape takes in any hex digits that follow, and
  // the E of "Exp" is one.
  EXPECT_EQ(rowText(9, 4, 35),
            "\xB3"
            "Exp  : 123456  To Lvl: 2147483000"
            "\xB3");
  EXPECT_EQ(panelRow(10), boxed("Gold : -2147483648"));
  EXPECT_EQ(rowText(11, 4, 31),
            "\xB3"
            "HP: 1234567 MP: 25    AC: 5  "
            "\xB3");
  EXPECT_EQ(rowText(12, 4, 30),
            "\xB3"
            "X: 100 Y:7 " +
                std::string(17, ' ') + "\xB3");
  EXPECT_EQ(panelRow(13), boxed("Network ID: 10"));
  EXPECT_EQ(rowText(14, 4, 31),
            "\xB3"
            "Str  : 12345" +
                std::string(17, ' ') + "\xB3");
  // Row 9 holds 33 inner cells, so its border lands on column 38 and column 39 must still show the
  // map.
  EXPECT_EQ(charAt(39, 9), mapChar);
}

TEST_F(CharacterInfoTest, AnyKeyClearsAndHandsBackToTheMapScreen) {
  for (auto [inTown, next] : {std::pair{1, Screen::Town}, {0, Screen::Zone}}) {
    // The previous pass cleared the screen, so the map is drawn again to give the key something to
    // clear.
    fillScreenWithMap();
    game.inTown = inTown;
    keys({"x"});
    Screen handedTo = Screen::None;
    ASSERT_EQ(run([&] { handedTo = showCharacterInfo(); }).outcome, Outcome::Returned);
    EXPECT_EQ(handedTo, next);
    for (int row = 0; row < screenHeight; ++row) ASSERT_EQ(trimmedRow(row), "") << "row " << row;
  }
}
