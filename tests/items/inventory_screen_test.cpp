/*
 * Drives the inventory screen with scripted keys and checks both what it draws and what it does to
 * game.inventory, game.armorItem and game.weaponItem. A test sets the slots, queues presses and
 * runs the screen; those that look at the drawing then use showFrame to bring back the grid as it
 * stood at a given key read. Frame 0 is the item box, frame 1 the action menu, frame 2 what the
 * chosen action drew. The returned outcome also shows that the script held enough keys.
 */
#include "item_screen_test.h"

namespace {

constexpr const char* columnHeads =
    "Typ Qua Min Max Atk Sp Ac Str Sta Agi Int Spi Hp Mp Crt Hit Ddg Pry Blk BV";

// Builds one 54-cell row of the box: border and label take 4 cells, the left name 22, the second
// label 4, the right name 22, and the blank with the border 2. The right label is the letter after
// the left one, so m also yields n.
std::string inventoryRow(char left, const std::string& leftName, const std::string& rightName) {
  return std::string("\xB3") + left + ": " + padded(leftName, 22) + " " +
         std::string(1, static_cast<char>(left + 1)) + ": " + padded(rightName, 22) + " \xB3";
}

std::string menuRow(const std::string& text) {
  return std::string("\xB3") + padded(text, 74) + "\xB3";
}

}  // namespace

class InventoryScreenTest : public ItemScreenTest {};

TEST_F(InventoryScreenTest, BoxShowsEverySlotInItsColourOverTheMap) {
  // Slot 0 is label a, so slots 3, 4 and 13 appear as d, e and n: even slots stand in the left
  // column, odd ones in the right.
  setInventory({{0, 2}, {3, 10}, {4, 7}, {13, 11}});
  fillScreenWithMap();
  keys({"x"});
  Screen next = Screen::None;
  run([&] { next = showInventoryScreen(); });
  EXPECT_EQ(next, Screen::Zone);

  showFrame(0);
  EXPECT_EQ(rowText(14, 24, 54), "\xDA\xC4Inventory" + horizontal(42) + "\xBF");
  EXPECT_EQ(rowText(15, 24, 54), inventoryRow('a', "[Leather Tunic]", "[Nothing]"));
  EXPECT_EQ(rowText(16, 24, 54), inventoryRow('c', "[Nothing]", "[Demonslayer]"));
  EXPECT_EQ(rowText(17, 24, 54), inventoryRow('e', "[Shortsword]", "[Nothing]"));
  for (int row = 18; row <= 20; ++row) {
    // Two slots share a row, so row 18 starts at 'a' + 6, which is g, and row 20 at k.
    const char label = static_cast<char>('a' + 2 * (row - 15));
    EXPECT_EQ(rowText(row, 24, 54), inventoryRow(label, "[Nothing]", "[Nothing]"));
  }
  EXPECT_EQ(rowText(21, 24, 54), inventoryRow('m', "[Nothing]", "[Broken Item]"));
  EXPECT_EQ(rowText(22, 24, 54), std::string("\xC0") + horizontal(52) + "\xD9");

  // Labels and borders in 15; each name with its padding in the item's colour.
  EXPECT_TRUE(attrRun(24, 15, 4, 15));
  EXPECT_TRUE(attrRun(28, 15, 22, 15));  // [Leather Tunic], quality 1
  EXPECT_TRUE(attrRun(50, 15, 4, 15));
  EXPECT_TRUE(attrRun(54, 15, 22, 8));  // [Nothing]
  EXPECT_TRUE(attrRun(76, 15, 2, 15));
  EXPECT_TRUE(attrRun(54, 16, 22, 6));   // [Demonslayer], quality 5
  EXPECT_TRUE(attrRun(28, 17, 22, 10));  // [Shortsword], quality 2
  EXPECT_TRUE(attrRun(54, 21, 22, 8));   // [Broken Item], quality 9
  EXPECT_TRUE(attrRun(24, 14, 54, 15));
  EXPECT_TRUE(attrRun(24, 22, 54, 15));

  // The map around the box stays.
  EXPECT_EQ(rowText(15, 0, 24), std::string(24, '.'));
  EXPECT_EQ(rowText(15, 78, 2), "..");
  EXPECT_EQ(trimmedRow(13), std::string(80, '.'));
}

// The keys are letters of free slots (b, N), a letter past the last slot (o), a digit, escape, and
// an arrow and a function key.
TEST_F(InventoryScreenTest, KeysThatPickNoItemCloseAtOnce) {
  struct Case {
    std::string press;
    std::deque<std::uint8_t> leftInQueue;  // bytes the next screen reads
  };
  const Case cases[] = {{"b", {}},
                        {"N", {}},
                        {"o", {}},
                        {"1", {}},
                        {escPress, {}},
                        {keyUpPress, {72}},
                        {functionKeyPress(1), {59}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    // The last two cases leave a byte queued, which would otherwise be read as the next key.
    consoleState().pendingKeys.clear();
    setInventory({{0, 2}});
    keys({c.press});
    const std::size_t pressesBefore = backend.keysRead();
    Screen next = Screen::None;
    ASSERT_EQ(run([&] { next = showInventoryScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(next, Screen::Zone);
    // An arrow or function key counts as a single press although it delivers two bytes; the screen
    // takes the first and leaves the second, 72 or 59, in pendingKeys.
    EXPECT_EQ(backend.keysRead() - pressesBefore, 1u);
    EXPECT_EQ(consoleState().pendingKeys, c.leftInQueue);
    EXPECT_EQ(game.inventory[0], 2);
    EXPECT_EQ(trimmedRow(14), "");
  }
}

TEST_F(InventoryScreenTest, ExtendedKeyLeavesItsCodeForTheMapScreen) {
  setInventory({{0, 2}});
  keys({keyLeftPress});
  KeyCode next = 0;
  run([&] {
    showInventoryScreen();
    next = readKey();
  });
  EXPECT_EQ(next, 75);
}

TEST_F(InventoryScreenTest, ActionMenuNamesTheSlotAndTheItem) {
  struct Case {
    std::string press;
    int slot;
  };
  for (const Case& c : {Case{"a", 0}, Case{"c", 2}, Case{"C", 2}, Case{"n", 13}}) {
    SCOPED_TRACE(c.press);
    recorder.frames.clear();
    setInventory({{c.slot, 7}});
    keys({c.press, "x"});
    ASSERT_EQ(run([] { showInventoryScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(game.inventory[static_cast<std::size_t>(c.slot)], 7);
    showFrame(1);
    // The number shown is the slot counted from 0, not the letter: pressing n shows 13.
    EXPECT_EQ(rowText(2, 2, 11), padded("Item #: " + std::to_string(c.slot), 11));
    EXPECT_EQ(rowText(3, 2, 76), "\xDA" + horizontal(74) + "\xBF");
    EXPECT_EQ(rowText(4, 2, 76), menuRow("What do you want to do with your [Shortsword]"));
    EXPECT_EQ(rowText(5, 2, 76), menuRow(""));
    EXPECT_EQ(rowText(6, 2, 76), menuRow("(D)rop item"));
    EXPECT_EQ(rowText(7, 2, 76), menuRow("(E)quip item"));
    EXPECT_EQ(rowText(8, 2, 76), menuRow("(L)ook at item"));
    for (int row = 9; row <= 11; ++row) EXPECT_EQ(rowText(row, 2, 76), menuRow(""));
    EXPECT_EQ(rowText(12, 2, 76), "\xC0" + horizontal(74) + "\xD9");
    // The border and the 33 characters before the name make 34 cells from column 2, so the name
    // starts at 36; its 12 characters end at 47.
    EXPECT_TRUE(attrRun(2, 4, 34, 15));
    EXPECT_TRUE(attrRun(36, 4, 12, 10));
    EXPECT_TRUE(attrRun(48, 4, 30, 15));
  }
}

TEST_F(InventoryScreenTest, DropRemovesTheItemOnlyOnYes) {
  struct Case {
    std::string answer;
    int slotAfter;
  };
  for (const Case& c : {Case{"Y", 0}, Case{"y", 0}, Case{"N", 9}, Case{"q", 9}}) {
    SCOPED_TRACE(c.answer);
    recorder.frames.clear();
    // The same item sits in the next slot too, so a drop that removed by item instead of by slot
    // would show up.
    setInventory({{4, 9}, {5, 9}});
    keys({"e", "D", c.answer});
    ASSERT_EQ(run([] { showInventoryScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(game.inventory[4], c.slotAfter);
    EXPECT_EQ(game.inventory[5], 9);
    showFrame(2);
    EXPECT_EQ(rowText(10, 3, 45), padded("Are you sure you want to drop [Widow Blade]?", 45));
    EXPECT_EQ(rowText(11, 3, 13), "(Y)es / (N)o ");
    EXPECT_TRUE(attrRun(3, 10, 30, 15));
    EXPECT_TRUE(attrRun(33, 10, 13, 13));
    EXPECT_EQ(attrAt(46, 10), 15);
  }
}

TEST_F(InventoryScreenTest, EquipSwapsWithTheWornItem) {
  struct Case {
    const char* name;
    std::array<std::int32_t, inventorySlots> before;
    std::int32_t armor, weapon;
    std::string press;
    std::array<std::int32_t, inventorySlots> after;
    std::int32_t armorAfter, weaponAfter;
    std::int32_t old;  // the item taken off, 0 for none
    std::string row10, row11;
  };
  constexpr std::array<std::int32_t, inventorySlots> noItems{};
  // Fills the slots with item 1 except the given one, so the inventory has no free slot.
  auto allBut = [](int slot, int index) {
    std::array<std::int32_t, inventorySlots> slots;
    slots.fill(1);
    slots[static_cast<std::size_t>(slot)] = index;
    return slots;
  };
  // The second case puts the old armour 3 in free slot 0, not in slot 5 that armour 4 came from.
  // In the third, slot 7 is the sole one that can take old weapon 6, so the chosen slot must be
  // emptied before the old item is stored.
  const Case cases[] = {
      {"armour while wearing none",
       {0, 3},
       0,
       6,
       "b",
       noItems,
       3,
       6,
       0,
       "",
       "Equipping [Studded Leather]"},
      {"old armour to the lowest free slot",
       {0, 1, 1, 1, 1, 4},
       3,
       6,
       "f",
       {3, 1, 1, 1, 1, 0},
       4,
       6,
       3,
       "You unequip your [Studded Leather] first.",
       "Equipping [Mithril Chainmail]"},
      {"old weapon to the chosen slot when all others are full", allBut(7, 8), 2, 6, "h",
       allBut(7, 6), 2, 8, 6, "You unequip your [Small Dagger] first.", "Equipping [Battle Axe]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.frames.clear();
    game.inventory = c.before;
    game.armorItem = c.armor;
    game.weaponItem = c.weapon;
    keys({c.press, "E", "x"});
    ASSERT_EQ(run([] { showInventoryScreen(); }).outcome, Outcome::Returned);
    EXPECT_EQ(game.inventory, c.after);
    EXPECT_EQ(game.armorItem, c.armorAfter);
    EXPECT_EQ(game.weaponItem, c.weaponAfter);
    showFrame(2);
    EXPECT_EQ(rowText(10, 3, 45), padded(c.row10, 45));
    EXPECT_EQ(rowText(11, 3, 45), padded(c.row11, 45));
    EXPECT_TRUE(attrRun(3, 11, 10, 15));
    // Whichever of the two places changed holds the item just equipped; its name follows the 10
    // characters of "Equipping " and so starts at column 13.
    EXPECT_EQ(attrAt(13, 11), itemColor(c.armorAfter != c.armor ? c.armorAfter : c.weaponAfter));
    if (c.old != 0) {
      const int length = static_cast<int>(std::string(itemName(c.old)).size());
      EXPECT_TRUE(attrRun(3, 10, 17, 15));
      EXPECT_TRUE(attrRun(20, 10, length, itemColor(c.old)));
      EXPECT_TRUE(attrRun(20 + length, 10, 7, 15));
    }
  }
}

TEST_F(InventoryScreenTest, ItemsThatCannotBeEquippedAreIgnoredWithoutAKeyWait) {
  setInventory({{0, 11}});
  game.armorItem = 2;
  game.weaponItem = 6;
  // No third press is scripted: a wait for a key after E would keep the outcome from being
  // Returned.
  keys({"a", "E"});
  ASSERT_EQ(run([] { showInventoryScreen(); }).outcome, Outcome::Returned);
  EXPECT_EQ(game.inventory[0], 11);
  EXPECT_EQ(game.armorItem, 2);
  EXPECT_EQ(game.weaponItem, 6);
}

TEST_F(InventoryScreenTest, LookShowsTheTwentyFieldsUnalignedUnderTheHeads) {
  struct Case {
    int index;
    std::string name, fields;
  };
  const Case cases[] = {
      {8, "[Battle Axe]",
       " 2   3   2   3   0  0  0  0   0   0   0   0   0  0  0   0   0   0   0   0"},
      {11, "[Broken Item]",
       " 9   9   9   9   9  0  0  0   0   0   0   0   0  0  0   0   0   0   0   0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.frames.clear();
    setInventory({{1, c.index}});
    keys({"B", "l", "x"});
    ASSERT_EQ(run([] { showInventoryScreen(); }).outcome, Outcome::Returned);
    showFrame(2);
    EXPECT_EQ(rowText(9, 3, 25), padded("Looking at " + c.name, 25));
    EXPECT_EQ(rowText(10, 3, 74), columnHeads);
    // The heads fill 74 cells and the field string 73, so a closing blank completes the width.
    EXPECT_EQ(rowText(11, 3, 74), c.fields + " ");
    EXPECT_TRUE(attrRun(3, 9, 11, 15));
    EXPECT_TRUE(attrRun(14, 9, static_cast<int>(c.name.size()), itemColor(c.index)));
    EXPECT_EQ(game.inventory[1], c.index);
  }
}
