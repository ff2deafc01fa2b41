/*
 * Plays the equipment screen from key scripts and compares recorded frames with the expected text
 * and colours. A frame is recorded for each key the screen waits for: frame 0 is the box with its
 * menu, frame 1 the choice between armour and weapon, and frame 2 the result. Tests set up the
 * global game state, call visit, then use showFrame to pick the frame that rowText and attrAt
 * examine. After visit itself, the live screen and the changed game state can be checked directly.
 */
#include <algorithm>

#include "item_screen_test.h"

namespace {

// One box row of 30 cells: the text padded to 28 between two vertical line characters of code page
// 437.
std::string innerRow(const std::string& text) {
  return std::string("\xB3") + padded(text, 28) + "\xB3";
}

}  // namespace

// Adds a helper that plays one complete visit and checks that it ends by asking for the map
// screen.
class EquipmentScreenTest : public ItemScreenTest {
 protected:
  // Runs the equipment screen with `presses`; the screen must not want more.
  void visit(const std::vector<std::string>& presses) {
    // Without this, frame 0 would still belong to an earlier visit of the same test.
    recorder.frames.clear();
    keys(presses);
    // Starts as None so that a visit which never delivers a result cannot pass for the map screen.
    Screen next = Screen::None;
    ASSERT_EQ(run([&] { next = showEquipmentScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(next, mapScreen());
  }
};

TEST_F(EquipmentScreenTest, BoxForTheDefaultCharacter) {
  makeDefaultCharacter();
  game.experience = 1234;
  game.healthPotions = 3;
  game.manaPotions = 12;
  // Gives the background visible dots, so the checks on columns 0 to 3 and 34 to 37 can tell that
  // the box stays within columns 4 to 33.
  fillScreenWithMap();
  visit({"x"});
  showFrame(0);
  // The title literal is split after \xC4 because the E of "Equipment" is a hexadecimal digit and
  // would be read as part of the escape.
  const std::string expected[] = {
      "\xDA\xC4"
      "Equipment" +
          horizontal(18) + "\xBF",
      innerRow("Armor:2 [Leather Tunic]"),
      innerRow("Weap :6 [Small Dagger]"),
      innerRow("Level:  1"),
      innerRow("Exp  :  1234"),
      innerRow("Gold :  50"),
      innerRow("Health Potions :  3"),
      innerRow("Mana Potions   :  12"),
      innerRow(""),
      innerRow("(U)n-Equip Item"),
      innerRow("(L)ook at Item"),
      innerRow(""),
      innerRow(""),
      innerRow(""),
      innerRow(""),
      innerRow(""),
      "\xC0" + horizontal(28) + "\xD9",
  };
  for (int row = 3; row <= 19; ++row) {
    EXPECT_EQ(rowText(row, 4, 30), expected[row - 3]) << "row " << row << "\n" << screenDump();
    EXPECT_TRUE(attrRun(4, row, 30, 15)) << "row " << row;
  }
  EXPECT_EQ(rowText(4, 0, 4), "....");
  EXPECT_EQ(rowText(4, 34, 4), "....");
}

TEST_F(EquipmentScreenTest, PlaceNamesInTheirColours) {
  game.armorItem = 0;
  game.weaponItem = 10;
  visit({"x"});
  showFrame(0);
  EXPECT_EQ(rowText(4, 4, 30), innerRow("Armor:0 [Nothing]"));
  EXPECT_EQ(rowText(5, 4, 30), innerRow("Weap :10[Demonslayer]"));
  // Label and border are white, and the item colour covers the 20 cells from column 13 to 32. A
  // two-digit number takes the blank before the bracket, so the name starts in column 13 either
  // way.
  EXPECT_TRUE(attrRun(4, 4, 9, 15));
  EXPECT_TRUE(attrRun(13, 4, 20, 8));
  EXPECT_EQ(attrAt(33, 4), 15);
  EXPECT_TRUE(attrRun(13, 5, 20, 6));
  EXPECT_EQ(attrAt(33, 5), 15);
}

TEST_F(EquipmentScreenTest, LookAtTheChosenPlace) {
  struct Case {
    std::string place;
    std::string name, fields;
    int color;
  };
  const Case cases[] = {
      {"A", "[Cloth Robe]",
       " 1   1   0   0   0  0  1  0   0   0   0   0   0  0  0   0   0   0   0   0", 15},
      {"w", "[Battle Axe]",
       " 2   3   2   3   0  0  0  0   0   0   0   0   0  0  0   0   0   0   0   0", 9},
      {"a", "[Nothing]",
       " 0   0   0   0   0  0  0  0   0   0   0   0   0  0  0   0   0   0   0   0", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty case is told apart by its expected name; the others wear item 1, the Cloth Robe.
    game.armorItem = c.name == "[Nothing]" ? 0 : 1;
    game.weaponItem = 8;
    visit({"l", c.place, "x"});
    showFrame(1);
    EXPECT_EQ(rowText(15, 5, 7), "(A)rmor");
    EXPECT_EQ(rowText(16, 5, 8), "(W)eapon");
    showFrame(2);
    EXPECT_EQ(rowText(15, 3, 25), padded("Looking at " + c.name, 25));
    EXPECT_EQ(rowText(16, 3, 74),
              "Typ Qua Min Max Atk Sp Ac Str Sta Agi Int Spi Hp Mp Crt Hit Ddg Pry Blk BV");
    EXPECT_EQ(rowText(17, 3, 73), c.fields);
    EXPECT_TRUE(attrRun(3, 15, 11, 15));
    // "Looking at " is 11 characters long, so from column 3 the name starts in column 14. The cell
    // after it must be white again.
    EXPECT_TRUE(attrRun(14, 15, static_cast<int>(c.name.size()), c.color));
    EXPECT_EQ(attrAt(14 + static_cast<int>(c.name.size()), 15), 15);
  }
}

TEST_F(EquipmentScreenTest, TakeOffIntoTheLowestFreeSlot) {
  struct Case {
    const char* name;
    std::string place;
    std::int32_t armorAfter, weaponAfter;
    std::int32_t slot3;
    std::string row17, row18;
    int nameColumn, nameRow, nameLength, color;
  };
  const Case cases[] = {
      {"armour: name on the next row", "A", 0, 9, 3, "You unequip your", "[Studded Leather]", 6, 18,
       17, 10},
      {"weapon: name and full stop on the same row", "W", 3, 0, 9,
       "You unequip your [Widow Blade].", "", 23, 17, 14, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slots 0, 1, 2 and 4 are taken, so the item has to land in slot 3, while slot 5, also free,
    // stays empty.
    setInventory({{0, 1}, {1, 1}, {2, 1}, {4, 1}});
    game.armorItem = 3;
    game.weaponItem = 9;
    visit({"U", c.place, "x"});
    EXPECT_EQ(game.armorItem, c.armorAfter);
    EXPECT_EQ(game.weaponItem, c.weaponAfter);
    EXPECT_EQ(game.inventory[3], c.slot3);
    EXPECT_EQ(game.inventory[5], 0);
    EXPECT_EQ(attrAt(0, 0), 15) << "the screen was cleared in another colour";
    showFrame(2);
    // The weapon's line runs past the box's right edge.
    const int width = std::max(27, static_cast<int>(c.row17.size()));
    EXPECT_EQ(rowText(17, 6, width), padded(c.row17, static_cast<std::size_t>(width)));
    EXPECT_EQ(rowText(18, 6, 27), padded(c.row18, 27));
    EXPECT_TRUE(attrRun(6, 17, 17, 15));
    EXPECT_TRUE(attrRun(c.nameColumn, c.nameRow, c.nameLength, c.color));
  }
}

TEST_F(EquipmentScreenTest, FullInventoryRefusesBothPlaces) {
  for (const std::string place : {"A", "W"}) {
    SCOPED_TRACE(place);
    // No slot is 0, so there is nowhere to put the item; the refusal must leave equipment and
    // inventory as they were.
    game.inventory.fill(11);
    game.armorItem = 2;
    game.weaponItem = 6;
    visit({"U", place, "x"});
    EXPECT_EQ(game.armorItem, 2);
    EXPECT_EQ(game.weaponItem, 6);
    for (std::int32_t slot : game.inventory) EXPECT_EQ(slot, 11);
    showFrame(2);
    EXPECT_EQ(rowText(17, 6, 27), padded("You can't unequip that,", 27));
    EXPECT_EQ(rowText(18, 6, 27), padded("your inventory is full.", 27));
  }
}

TEST_F(EquipmentScreenTest, EmptyPlaceMessages) {
  struct Case {
    std::string place;
    std::int32_t armor, weapon;
    std::string row18;
  };
  // Each message appears only while the other place is still filled. With both places empty the
  // screen shows no text, yet it waits for a key all the same.
  const Case cases[] = {
      {"A", 0, 6, "Your not wearing anything."},
      {"W", 2, 0, "Your not wielding a weapon."},
      {"A", 0, 0, ""},
      {"W", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place + " " + std::to_string(c.armor) + " " + std::to_string(c.weapon));
    setInventory({});
    game.armorItem = c.armor;
    game.weaponItem = c.weapon;
    visit({"u", c.place, "x"});
    EXPECT_EQ(recorder.frames.size(), 3u) << "no key wait after the message";
    EXPECT_EQ(game.armorItem, c.armor);
    EXPECT_EQ(game.weaponItem, c.weapon);
    EXPECT_EQ(game.inventory, decltype(game.inventory){});
    showFrame(2);
    EXPECT_EQ(rowText(17, 6, 27), padded("", 27));
    EXPECT_EQ(rowText(18, 6, 27), padded(c.row18, 27));
  }
}

TEST_F(EquipmentScreenTest, OtherKeysCloseWithoutChange) {
  // "A" closes the first menu because it names a place only after L or U. Up and Down arrive as H
  // and P, which mean nothing in either menu.
  const std::vector<std::string> scripts[] = {
      {"x"}, {"A"}, {escPress}, {keyUpPress}, {"L", "x"}, {"U", "Q"}, {"U", keyDownPress}};
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.size() == 1 ? script[0] : script[0] + script[1]);
    // Drops keys still queued from the previous script, so that each one starts with its own
    // input.
    consoleState().pendingKeys.clear();
    setInventory({});
    game.armorItem = 2;
    game.weaponItem = 6;
    visit(script);
    // One frame for each key proves that the screen closed on the last key and did not ask for
    // another.
    EXPECT_EQ(recorder.frames.size(), script.size());
    EXPECT_EQ(game.armorItem, 2);
    EXPECT_EQ(game.weaponItem, 6);
    EXPECT_EQ(game.inventory, decltype(game.inventory){});
    EXPECT_EQ(trimmedRow(4), "");
  }
}
