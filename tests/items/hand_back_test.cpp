/*
 * Opens the inventory, equipment and shop menu screens from a town and from a zone, leaving at
 * once or after an action, and checks that the screen returned matches game.inTown and that the
 * grid is left blank in attribute 15.
 */
#include <functional>

#include "item_screen_test.h"

class HandBackTest : public ItemScreenTest {};

TEST_F(HandBackTest, ItemScreensHandBackToTheMapTheyWereOpenedFrom) {
  struct Case {
    const char* name;
    std::function<Screen()> screen;
    std::vector<std::string> presses;
  };
  const Case cases[] = {
      {"inventory", showInventoryScreen, {"x"}},
      {"inventory after an action", showInventoryScreen, {"a", "L", "x"}},
      {"equipment", showEquipmentScreen, {"x"}},
      {"equipment after an action", showEquipmentScreen, {"U", "A", "x"}},
      {"shop menu", showShopMenu, {"x"}},
      {"shop menu after a sale", showShopMenu, {"W", "S", "Y", "x"}},
  };
  for (const Case& c : cases)
    for (int inTown : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (inTown ? " in a town" : " in a zone"));
      makeDefaultCharacter();
      // The second case presses a and then L, which needs an item in slot 0; with that slot free,
      // a would close the screen at once.
      game.inventory[0] = 3;
      game.inTown = inTown;
      fillScreenWithMap();
      keys(c.presses);
      Screen next = Screen::None;
      ASSERT_EQ(run([&] { next = c.screen(); }).outcome, Outcome::Returned);
      EXPECT_EQ(next, inTown ? Screen::Town : Screen::Zone);
      EXPECT_EQ(game.inTown, inTown);
      for (int row = 0; row < screenHeight; ++row) {
        EXPECT_EQ(trimmedRow(row), "") << "row " << row;
        EXPECT_TRUE(attrRun(0, row, screenWidth, 15)) << "row " << row;
      }
    }
}
