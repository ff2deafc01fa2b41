/*
 * Checks the item tables through their lookup functions, and the search for a free inventory slot.
 * An index or tier outside the tables must give the "nothing" entry, because callers may pass
 * numbers straight from the game state.
 */
#include "items/items.h"
#include "support/harness.h"

class CatalogueTest : public GameTest {};

TEST_F(CatalogueTest, NameColoursFollowQualityAndNeverReadPastTheTables) {
  const int expected[itemCount] = {8, 15, 15, 10, 9, 13, 15, 10, 9, 13, 6, 8};
  for (int index = 0; index < itemCount; ++index)
    EXPECT_EQ(itemColor(index), expected[index]) << index;
  // One below the first index, one past the last (11), and the largest 32-bit value.
  for (std::int32_t outside : {-1, 12, 2147483647}) {
    EXPECT_STREQ(itemName(outside), "[Nothing]");
    EXPECT_EQ(itemColor(outside), 8);
    EXPECT_EQ(itemDef(outside).typ, 0);
  }
  EXPECT_STREQ(shopName(shopWeapon, 6), "[Nothing]");
  EXPECT_STREQ(shopName(shopArmor, -1), "[Nothing]");
}

TEST_F(CatalogueTest, TiersAndItemsAreInverse) {
  for (int kind : {shopArmor, shopWeapon})
    for (int tier = 0; tier <= 5; ++tier) {
      const int index = itemOfTier(kind, tier);
      EXPECT_EQ(tierOfItem(kind, index), tier);
      EXPECT_STREQ(shopName(kind, tier), itemName(index));
    }
  // Weapons follow the armours in the item table, so weapon tier 3 is item 8. An item of the other
  // kind has tier 0, as armour 2 does when asked for as a weapon.
  EXPECT_EQ(itemOfTier(shopWeapon, 3), 8);
  EXPECT_EQ(tierOfItem(shopWeapon, 2), 0);
  EXPECT_EQ(tierOfItem(shopArmor, 6), 0);
  EXPECT_EQ(tierOfItem(shopArmor, 11), 0);
}

TEST_F(CatalogueTest, FirstFreeSlotIsTheLowestEmptyOne) {
  // A slot holding 0 is empty. With 9 and 12 both free the lower one wins, and -1 reports a full
  // inventory.
  game.inventory.fill(4);
  EXPECT_EQ(firstFreeSlot(), -1);
  game.inventory[9] = 0;
  game.inventory[12] = 0;
  EXPECT_EQ(firstFreeSlot(), 9);
  game.inventory[0] = 0;
  EXPECT_EQ(firstFreeSlot(), 0);
}
