/*
 * Runs the network character panel and the row of slot digits on a headless console and reads back
 * the cells they drew. A test places files and keys, calls the screen through run, then compares
 * rows and colours. The tests share the global game, whose netSlot picks the file under NET/ in
 * the scratch folder; that file comes from the game's own save writer. A run that finds no more
 * keys ends as ScriptUsedUp, which leaves the screen standing for the checks.
 */
#include <filesystem>

#include "screen_test_support.h"
#include "screens/screens.h"
#include "support/harness.h"
#include "support/hostile_files.h"

class NetworkViewTest : public GameTest {
 protected:
  NetworkViewTest() {
    makeDefaultCharacter();
    fillScreenWithMap();
  }
  // Runs with no key scripted: the panel draws itself, asks for a key, and the run stops there
  // with the box still up. A key left in the script would close it instead.
  void showPanel() {
    ASSERT_EQ(run([] { showNetworkCharacter(); }).outcome, Outcome::ScriptUsedUp);
  }
  // 29 cells from column 49 are the two borders and the 27 inner cells, so the box ends at column
  // 77.
  static std::string panelRow(int row) { return rowText(row, 49, 29); }
  // A friend's character: the game's own save of a character other than ours.
  static std::string friendsSave() {
    // characterText writes the global game, so our own state is set aside here and put back before
    // returning.
    const GameState ours = game;
    game.name = "Wenna";
    game.race = 2;
    game.charClass = 3;
    game.pet = 1;
    game.level = 7;
    game.experience = 6543;
    game.gold = 321;
    game.hp = 88;
    game.mp = 44;
    game.armorItem = 4;  // Mithril Chainmail, AC 4
    game.posX = 12;
    game.posY = 9;
    // No test here shows slot 6, so an id row that took its number from the file instead of the
    // slot would stand out.
    game.networkId = 6;
    const std::string text = characterText();
    game = ours;
    return text;
  }
  void showSlot(int slot) {
    game.netSlot = slot;
    showPanel();
  }
  std::vector<std::string> panelRows() {
    std::vector<std::string> rows;
    for (int row = 3; row <= 14; ++row) rows.push_back(panelRow(row));
    return rows;
  }
  // One key must be enough: a picker that asked for a second would end as ScriptUsedUp and leave
  // None as the answer.
  Screen pickSlot(const std::string& press) {
    keys({press});
    Screen handedTo = Screen::None;
    EXPECT_EQ(run([&] { handedTo = pickNetworkSlot(); }).outcome, Outcome::Returned);
    return handedTo;
  }
};

TEST_F(NetworkViewTest, ThePanelShowsTheEmptyNetworkCharacterOverTheMap) {
  showPanel();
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
    // A span names its first and last column, both drawn: 49 + 29 - 1 = 77.
    drawn.push_back({row, 49, 77});
  }
  expectMapKeptOutside(drawn);
}

// Slot n shows NET/0n.DAT (10.DAT for slot 10), found in any case like the
// save, with the fields the character sheet shows and the slot as its id.
TEST_F(NetworkViewTest, ASlotWithACharacterFileShowsThatCharacter) {
  const std::string expected[] = {
      boxTop("Network Character Info"),
      boxed("Name : Wenna"),
      boxed("Race : Gralt"),
      boxed("Class: Rusko"),
      boxed("Pet  : \xE0 Fish"),
      boxed("Level: 7"),
      boxed("Exp  : 6543"),
      boxed("Gold : 321"),
      boxed("HP: 88    MP: 44    AC: 4"),
      boxed("X: 12 Y:9"),
      boxed("Network ID: 3"),
      boxBottom(),
  };
  for (const char* file : {"NET/03.DAT", "net/03.dat", "Net/03.Dat"}) {
    SCOPED_TRACE(file);
    // Where the file system tells case apart, a file left from the pass before could be found in
    // place of the spelling under test.
    std::filesystem::remove_all(scratch.path() / "NET");
    std::filesystem::remove_all(scratch.path() / "net");
    std::filesystem::remove_all(scratch.path() / "Net");
    scratch.write(file, friendsSave());
    fillScreenWithMap();
    showSlot(3);
    EXPECT_EQ(panelRows(), std::vector<std::string>(std::begin(expected), std::end(expected)));
  }
  scratch.write("NET/10.DAT", friendsSave());
  showSlot(10);
  EXPECT_EQ(panelRow(4), boxed("Name : Wenna"));
  EXPECT_EQ(panelRow(13), boxed("Network ID: 10"));
}

TEST_F(NetworkViewTest, TheRaceNameTakesTheRaceColourTheClassStaysWhite) {
  scratch.write("NET/04.DAT", friendsSave());
  showSlot(4);
  EXPECT_EQ(panelRow(5), boxed("Race : Gralt"));
  EXPECT_EQ(panelRow(6), boxed("Class: Rusko"));
  // The colour starts at the space after the colon: 7 cells from 49 hold the border and the label,
  // 21 from 56 the name and its padding, and 77 is the right border.
  expectAttr(49, 5, 7, 15);
  expectAttr(56, 5, 21, 13);
  expectAttr(77, 5, 1, 15);
  expectAttr(49, 6, 29, 15);
}

// Only the file of the slot shown counts, and each showing reads it afresh:
// another slot's file, or one removed since, gives the empty record.
TEST_F(NetworkViewTest, ASlotWithoutAFileShowsTheEmptyRecord) {
  // The baseline comes from slot 2 itself, since the compared rows include the network id.
  showSlot(2);
  const std::vector<std::string> empty = panelRows();
  scratch.write("NET/01.DAT", friendsSave());
  showSlot(2);
  EXPECT_EQ(panelRows(), empty);
  showSlot(1);
  EXPECT_EQ(panelRow(4), boxed("Name : Wenna"));
  std::filesystem::remove(scratch.path() / "NET/01.DAT");
  showSlot(1);
  EXPECT_EQ(panelRow(4), boxed("Name :"));
  EXPECT_EQ(panelRow(8), boxed("Level: 0"));
}

// A file that is not what the game writes, or no regular file at all, gives
// the empty record, without waiting on a pipe.
TEST_F(NetworkViewTest, AMalformedOrHostileFileShowsTheEmptyRecord) {
  showSlot(2);
  const std::vector<std::string> empty = panelRows();
  const std::string good = friendsSave();
  const std::string lastLine = "0\r\n";
  // The spliced texts cut at the end of the name line. Skipping 1 byte more drops the race digit,
  // so line two reads 2x; skipping 3 drops the digit and its line end, so a blank line takes its
  // place and the line count stays right.
  const std::pair<const char*, std::string> malformed[] = {
      {"empty", ""},
      {"a line short", good.substr(0, good.size() - lastLine.size())},
      {"a line too many", good + "0\r\n"},
      {"a letter in a number", "Wenna\r\n2x" + good.substr(good.find("\r\n") + 2 + 1)},
      {"no name", "\r\n" + good.substr(good.find("\r\n") + 2)},
      {"a name too long", "WennaWennaWennaWenna" + good.substr(good.find("\r\n"))},
      {"a blank line", "Wenna\r\n\r\n" + good.substr(good.find("\r\n") + 2 + 3)},
      {"bytes of no text", std::string(300, '\x01')},
  };
  for (const auto& [name, text] : malformed) {
    SCOPED_TRACE(name);
    scratch.write("NET/02.DAT", text);
    showSlot(2);
    EXPECT_EQ(panelRows(), empty);
  }
  for (const char* kind : hostileKinds) {
    SCOPED_TRACE(kind);
    placeHostileFile(scratch, kind, "NET/02.DAT");
    HangGuard guard;
    showSlot(2);
    EXPECT_EQ(panelRows(), empty);
  }
}

// Values out of the tables' range are bound as the save's are; the game
// reads NET/ and never writes there.
TEST_F(NetworkViewTest, AFileIsBoundLikeTheSaveAndLeftAsItWas) {
  std::string text = friendsSave();
  // Race 99 and pet 77: lines 2 and 18.
  text.replace(text.find("\r\n2\r\n"), 5, "\r\n99\r\n");
  const std::size_t petLine = [&] {
    std::size_t at = 0;
    for (int line = 1; line < 18; ++line) at = text.find("\r\n", at) + 2;
    return at;
  }();
  text.replace(petLine, 1, "77");
  scratch.write("NET/05.DAT", text);
  showSlot(5);
  EXPECT_EQ(panelRow(5), boxed("Race : Hovan"));
  EXPECT_EQ(panelRow(7), boxed("Pet  : ~ Snake"));
  // Level 7 shows that the file was taken with two values bound; a refused file would show level
  // 0.
  EXPECT_EQ(panelRow(8), boxed("Level: 7"));
  EXPECT_EQ(scratch.read("NET/05.DAT"), text);
  EXPECT_EQ(entryNames(scratch.path() / "NET"), std::vector<std::string>{"05.DAT"});
}

TEST_F(NetworkViewTest, TheSlotRowSitsOverTheMapAndHandsOverToThePanel) {
  ASSERT_EQ(run([] { pickNetworkSlot(); }).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(rowText(10, 7, 23), "[ 1 2 3 4 5 6 7 8 9 0 ]");
  expectAttr(7, 10, 23, 15);
  expectMapKeptOutside({{10, 7, 29}});
}

TEST_F(NetworkViewTest, ADigitPicksTheSlotAnyOtherKeyKeepsIt) {
  // The order matters, as game.netSlot carries over: after 9, the keys that are no digits must
  // leave 9, and 5 must still change it.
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
  // Closes the panel once, so the next showing proves that leaving it does not reset the slot.
  keys({"x"});
  run([] { showNetworkCharacter(); });
  showPanel();
  EXPECT_EQ(panelRow(13), boxed("Network ID: 10"));
}

TEST_F(NetworkViewTest, AnyKeyClearsAndHandsBackToTheMapScreen) {
  for (auto [inTown, next] : {std::pair{1, Screen::Town}, {0, Screen::Zone}}) {
    // Painted again for each pass, or the second would start on a screen the first had already
    // cleared.
    fillScreenWithMap();
    game.inTown = inTown;
    keys({"x"});
    Screen handedTo = Screen::None;
    ASSERT_EQ(run([&] { handedTo = showNetworkCharacter(); }).outcome, Outcome::Returned);
    EXPECT_EQ(handedTo, next);
    for (int row = 0; row < screenHeight; ++row) ASSERT_EQ(trimmedRow(row), "") << "row " << row;
  }
}
