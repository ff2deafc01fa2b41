/*
 * Checks the shop menu, the armour and weapon shops and the sale screen against scripted key
 * presses. ShopTest::visit is the common path: it runs one screen, requires it to return, and
 * expects one recorded frame for each press, so frame n is the screen on which press n was made.
 * Tests set gold and the two equipped items first, then compare game state and frames. Armour tier
 * t is item t and weapon tier t is item 5 + t; a tier costs 100 gold times its number and sells
 * for half.
 */
#include <functional>
#include <limits>

#include "item_screen_test.h"

namespace {

constexpr std::int32_t goldMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t goldMin = std::numeric_limits<std::int32_t>::min();

// Plain functions of one type, so a case can hold either as a pointer and tests can tell the kinds
// apart by comparing it with weaponShop.
void armorShop() { showArmorShop(); }
void weaponShop() { showWeaponShop(); }

}  // namespace

class ShopTest : public ItemScreenTest {
 protected:
  ShopTest() { game.zone.name = "Gloamfen"; }

  static void equip(std::int32_t armor, std::int32_t weapon, std::int32_t gold) {
    game.armorItem = armor;
    game.weaponItem = weapon;
    game.gold = gold;
  }

  // Runs `screen` with `presses`; it must come back without wanting more.
  void visit(const std::function<void()>& screen, const std::vector<std::string>& presses) {
    // Frame numbers and the count below refer to this run alone, so frames from an earlier case
    // must go.
    recorder.frames.clear();
    keys(presses);
    ASSERT_EQ(run(screen).outcome, Outcome::Returned) << "the shop wanted more keys";
    EXPECT_EQ(recorder.frames.size(), presses.size()) << "keys read";
  }
};

TEST_F(ShopTest, EachScreenShowsItsHeadingAndChoices) {
  struct Case {
    const char* name;
    std::vector<std::string> presses;
    std::size_t frame;
    std::string heading, row3, row4;
    int kindAfter;
  };
  auto menu = [] { showShopMenu(); };
  const Case cases[] = {
      {"shop menu", {"x"}, 0, " Shop Screen:", " A for Armor Shop", " W for Weapon Shop", 0},
      {"armour shop from the menu",
       {"a", "x"},
       1,
       " Shop Screen: Armor Shop",
       " B to Buy Armor",
       " S to Sell Armor",
       1},
      {"weapon shop from the menu",
       {"W", "x"},
       1,
       " Shop Screen: Weapon Shop",
       " B to Buy Weapons",
       " S to Sell Weapons",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a kind set by the previous case cannot pass for one set by this run.
    game.shopKind = 0;
    visit(menu, c.presses);
    EXPECT_EQ(game.shopKind, c.kindAfter);
    // The live grid must be tested for blank rows before showFrame puts a recorded one in its
    // place.
    for (int row = 0; row < screenHeight; ++row) EXPECT_EQ(trimmedRow(row), "") << "row " << row;
    showFrame(c.frame);
    EXPECT_EQ(trimmedRow(1), " " + c.heading);
    EXPECT_EQ(trimmedRow(3), " " + c.row3);
    EXPECT_EQ(trimmedRow(4), " " + c.row4);
    EXPECT_EQ(rowText(24, 1, 22), "Current Zone: Gloamfen");
    EXPECT_TRUE(attrRun(1, 3, static_cast<int>(c.row3.size()), 15));
  }
}

TEST_F(ShopTest, BuyListAndConfirmationForANewCharacter) {
  struct Case {
    const char* name;
    void (*shop)();
    std::string equipped;
    std::array<std::string, 5> offers;
  };
  const Case cases[] = {
      {"armour",
       armorShop,
       "[Leather Tunic]",
       {"[Cloth Robe]", "[Leather Tunic]", "[Studded Leather]", "[Mithril Chainmail]",
        "[Steel Fullplate]"}},
      {"weapons",
       weaponShop,
       "[Small Dagger]",
       {"[Small Dagger]", "[Shortsword]", "[Battle Axe]", "[Widow Blade]", "[Demonslayer]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeDefaultCharacter();
    visit(c.shop, {"b", "3", "y", "x"});
    EXPECT_EQ(game.gold, 50);
    EXPECT_EQ(game.armorItem, 2);
    EXPECT_EQ(game.weaponItem, 6);
    // The digit is kept as the choice even though the purchase then fails.
    EXPECT_EQ(game.shopChoice, 3);

    showFrame(1);
    EXPECT_EQ(trimmedRow(1), "  Shop Screen: Buy");
    EXPECT_EQ(trimmedRow(3), " You currently have " + c.equipped + " equipped.");
    EXPECT_EQ(trimmedRow(4), " And 50 gold coins.");
    for (int tier = 1; tier <= 5; ++tier)
      EXPECT_EQ(trimmedRow(4 + tier), " " + std::to_string(tier) + " " +
                                          padded(c.offers[static_cast<std::size_t>(tier - 1)], 20) +
                                          "  Cost: " + std::to_string(tier * 100));
    EXPECT_TRUE(attrRun(0, 7, 80, 15));

    showFrame(2);
    EXPECT_EQ(trimmedRow(1), "  Shop Screen: Buy Confirmation");
    EXPECT_EQ(trimmedRow(3), "  You have chosen a " + c.offers[2] + "?");
    EXPECT_EQ(rowText(6, 1, 42), " Are you sure you want to buy this item?  ");

    showFrame(3);
    EXPECT_EQ(trimmedRow(8), "  You can't afford that!");
  }
}

// The cheapest tier costs 100 against 50 gold. Armour 2 and weapon 6 are already equipped, yet
// their digits give the same message, so the price is tested before ownership.
TEST_F(ShopTest, NewCharacterCanAffordNoOffer) {
  for (auto shop : {armorShop, weaponShop})
    for (char digit = '1'; digit <= '5'; ++digit) {
      SCOPED_TRACE(digit);
      makeDefaultCharacter();
      visit(shop, {"B", std::string(1, digit), "Y", "x"});
      showFrame(3);
      EXPECT_EQ(trimmedRow(8), "  You can't afford that!");
      EXPECT_EQ(game.gold, 50);
      EXPECT_EQ(game.armorItem, 2);
      EXPECT_EQ(game.weaponItem, 6);
    }
}

TEST_F(ShopTest, PurchaseCases) {
  struct Case {
    const char* name;
    void (*shop)();
    std::int32_t place, gold;
    char digit;
    std::string message;  // empty: a silent purchase with no key wait
    std::int32_t goldAfter, placeAfter;
  };
  const std::string cannotAfford = " You can't afford that!";
  const std::string alreadyOwn = " You already own that!!";
  const std::string sellFirst = " You sell your old item first.";
  // Price and trade-in are separate steps. With 300 gold, armour 2 sells for 100 and tier 3 costs
  // 300, leaving 100; with 250 the sale value is not counted and the purchase is refused. Near the
  // limit the sale comes first and is capped: goldMax - 50 + 100 stops at goldMax, and 500 off
  // gives goldMax - 500. Tier 0 costs nothing, so it acts as a sale of the equipped item, but
  // negative gold is still below its price.
  const Case cases[] = {
      {"trade-in does not count towards the price", armorShop, 2, 250, '3', cannotAfford, 250, 2},
      {"trade-in with enough gold", armorShop, 2, 300, '3', sellFirst, 100, 3},
      {"tier 0 sells the equipped item", armorShop, 2, 50, '0', sellFirst, 150, 0},
      {"tier 0 with nothing equipped", armorShop, 0, 50, '0', alreadyOwn, 50, 0},
      {"the equipped tier", weaponShop, 8, 300, '3', alreadyOwn, 300, 8},
      {"affordability is tested first", armorShop, 5, 100, '5', cannotAfford, 100, 5},
      {"silent purchase into an empty place", weaponShop, 0, 300, '3', "", 0, 8},
      {"weapon trade-in", weaponShop, 6, 1000, '5', sellFirst, 550, 10},
      {"trade-in stops at the gold limit", armorShop, 2, goldMax - 50, '5', sellFirst,
       goldMax - 500, 5},
      {"silent purchase with the most gold", weaponShop, 0, goldMax, '1', "", goldMax - 100, 6},
      {"the least gold cannot pay even tier 0", armorShop, 2, goldMin, '0', cannotAfford, goldMin,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool weapons = c.shop == weaponShop;
    // The other place gets a fixed item, so a check below can show that the purchase left it
    // alone.
    equip(weapons ? 2 : c.place, weapons ? c.place : 6, c.gold);
    std::vector<std::string> presses{"B", std::string(1, c.digit), "Y"};
    // A message waits for a key; a silent purchase does not, and the frame count in visit would
    // catch an extra or missing read.
    if (!c.message.empty()) presses.push_back("x");
    visit(c.shop, presses);
    EXPECT_EQ(game.gold, c.goldAfter);
    EXPECT_EQ(weapons ? game.weaponItem : game.armorItem, c.placeAfter);
    EXPECT_EQ(weapons ? game.armorItem : game.weaponItem, weapons ? 2 : 6) << "the other place";
    if (!c.message.empty()) {
      showFrame(3);
      EXPECT_EQ(trimmedRow(8), " " + c.message);
    }
  }
}

TEST_F(ShopTest, KeysThatChooseNothingLeaveEverythingAsItWas) {
  const std::vector<std::string> scripts[] = {
      {"x"},      {"B", "6"},        {"B", "7"},      {"B", "8"}, {"B", "9"},
      {"B", "x"}, {"B", keyUpPress}, {"B", "2", "N"}, {"S", "N"}, {"S", "x"}};
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.size() > 1 ? script[1] : script[0]);
    // The arrow key case can leave its second byte queued, which the next script would read as its
    // first key.
    consoleState().pendingKeys.clear();
    equip(4, 6, 1000);
    game.shopChoice = 5;
    // The one script of three presses reaches the confirmation, which stores choice 2 before N
    // declines; the others leave the 5 set above.
    const bool confirms = script.size() == 3;
    visit(armorShop, script);
    EXPECT_EQ(game.shopChoice, confirms ? 2 : 5);
    EXPECT_EQ(game.gold, 1000);
    EXPECT_EQ(game.armorItem, 4);
    EXPECT_EQ(game.weaponItem, 6);
  }
}

TEST_F(ShopTest, SaleCases) {
  struct Case {
    const char* name;
    void (*shop)();
    std::int32_t place, gold;
    std::vector<std::string> presses;
    std::string equipped, row6, row9;
    std::int32_t goldAfter, placeAfter;
  };
  const std::string ask = " Do you wish to sell this item?";
  // Sale values are half the price: tier 4 gives 200, weapon 6 is tier 1 and gives 50. In the last
  // case goldMax - 1 + 250 is capped at goldMax, while the message still names 250.
  const Case cases[] = {
      {"tier 4 armour",
       armorShop,
       4,
       10,
       {"S", "y", "x"},
       "[Mithril Chainmail]",
       ask,
       " You sell your [Mithril Chainmail] for 200 gold coins.",
       210,
       0},
      {"the new character's dagger",
       weaponShop,
       6,
       50,
       {"s", "Y", "x"},
       "[Small Dagger]",
       ask,
       " You sell your [Small Dagger] for 50 gold coins.",
       100,
       0},
      {"nothing to sell",
       armorShop,
       0,
       10,
       {"S", "x"},
       "[Nothing]",
       " You don't have anything to sell!",
       "",
       10,
       0},
      {"sale answered no", weaponShop, 10, 10, {"S", "n"}, "[Demonslayer]", ask, "", 10, 10},
      {"sale stops at the gold limit",
       armorShop,
       5,
       goldMax - 1,
       {"S", "Y", "x"},
       "[Steel Fullplate]",
       ask,
       " You sell your [Steel Fullplate] for 250 gold coins.",
       goldMax,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool weapons = c.shop == weaponShop;
    equip(weapons ? 2 : c.place, weapons ? c.place : 6, c.gold);
    visit(c.shop, c.presses);
    EXPECT_EQ(game.gold, c.goldAfter);
    EXPECT_EQ(weapons ? game.weaponItem : game.armorItem, c.placeAfter);
    showFrame(1);
    EXPECT_EQ(trimmedRow(1), "  Shop Screen: Sell");
    EXPECT_EQ(trimmedRow(3), "  You currently have " + c.equipped + " equipped.");
    EXPECT_EQ(trimmedRow(6), " " + c.row6);
    // Cases without a message here end after two presses, so they have no frame 2 to show.
    if (!c.row9.empty()) {
      showFrame(2);
      EXPECT_EQ(trimmedRow(9), " " + c.row9);
    }
  }
}

TEST_F(ShopTest, SaleWithAnEmptyPlaceNamesTheShopsKind) {
  struct Case {
    int kind;
    std::string message;
  };
  for (const Case& c : {Case{shopArmor, " You don't have any armor to sell."},
                        Case{shopWeapon, " You don't have a weapon to sell."}}) {
    SCOPED_TRACE(c.kind);
    // sellEquippedItem is called directly here and its message is read from the live grid after it
    // returns, so the text of the previous case must be wiped first.
    clearScreen();
    equip(0, 0, 10);
    game.shopKind = c.kind;
    visit(sellEquippedItem, {"x"});
    EXPECT_EQ(trimmedRow(9), " " + c.message);
    EXPECT_EQ(game.gold, 10);
  }
}
