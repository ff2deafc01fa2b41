/*
 * Checks potions both by calling the drink functions directly and through the potion screen. The
 * table cases fix the seed and look at the stock, the points, the message and the number of draws.
 * The screen test sends one key per case and checks the recorded menu, the effect of the key and
 * the screen handed back, which follows inTown.
 */
#include <climits>

#include "combat_support.h"

namespace {

// The health flag picks the pair of fields that count and value are written to; countAfter and
// valueAfter are that same pair after the drink.
struct DrinkCase {
  const char* name;
  void (*drink)();
  bool health;
  int count, value;
  int countAfter, valueAfter;
  const char* message;
};

// Seed 1 gives 41 % 10 + 10 = 11.
const DrinkCase drinkCases[] = {
    {"Health", drinkHealthPotion, true, 1, 50, 0, 61, " You gain 11 health back!"},
    {"Mana", drinkManaPotion, false, 3, 25, 2, 36, " You gain 11 mana back!"},
    {"NoHealthPotion", drinkHealthPotion, true, 0, 50, 0, 50,
     " You don't have any health potions!"},
    {"NoManaPotion", drinkManaPotion, false, 0, 25, 0, 25, " You don't have any mana potions!"},
    {"NegativeHealthCount", drinkHealthPotion, true, -2, 50, -2, 50,
     " You don't have any health potions!"},
    {"NegativeManaCount", drinkManaPotion, false, -1, 25, -1, 25,
     " You don't have any mana potions!"},
    {"HealthStopsAtTheLimit", drinkHealthPotion, true, 2, INT_MAX - 5, 1, INT_MAX,
     " You gain 11 health back!"},
    {"ManaStopsAtTheLimit", drinkManaPotion, false, 2, INT_MAX, 1, INT_MAX,
     " You gain 11 mana back!"},
};

// GoogleTest prints a failing parameter through this, as its name instead of raw bytes.
void PrintTo(const DrinkCase& c, std::ostream* out) { *out << c.name; }

class DrinkTest : public CombatTest, public ::testing::WithParamInterface<DrinkCase> {};

}  // namespace

// One potion at 50 hp gives 50 + 11 = 61. A count of 0 or below is refused and stays as it was. At
// the limit the value stops at INT_MAX, yet the potion is used up and the message still says 11.
TEST_P(DrinkTest, DrinkRaisesPastTheMaximumOrIsRefused) {
  const DrinkCase& c = GetParam();
  makeDefaultCharacter();
  (c.health ? game.healthPotions : game.manaPotions) = c.count;
  (c.health ? game.hp : game.mp) = c.value;
  seedRandom(1);

  c.drink();

  EXPECT_EQ(c.health ? game.healthPotions : game.manaPotions, c.countAfter);
  EXPECT_EQ(c.health ? game.hp : game.mp, c.valueAfter);
  // The other pair must keep the default character's values: 25 mp or 50 hp, and no potions.
  EXPECT_EQ(c.health ? game.mp : game.hp, c.health ? 25 : 50);
  EXPECT_EQ(c.health ? game.manaPotions : game.healthPotions, 0);
  // A refused drink must not draw, or it would shift the random numbers that follow.
  EXPECT_EQ(game.randomState, stateAfter(1, c.count >= 1 ? 1 : 0));
  // Two leading blanks are expected: column 0 and the message's own first space.
  EXPECT_EQ(trimmedRow(8), std::string(" ") + c.message);
}

INSTANTIATE_TEST_SUITE_P(Potions, DrinkTest, ::testing::ValuesIn(drinkCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CombatTest, PotionScreenTakesOneKeyAndHandsBackToTheMap) {
  struct Case {
    std::string key;
    int inTown;
    int healthPotions, manaPotions;
    Screen next;
  };
  const Case cases[] = {
      {"h", 0, 1, 2, Screen::Zone}, {"H", 1, 1, 2, Screen::Town}, {"m", 1, 2, 1, Screen::Town},
      {"M", 0, 2, 1, Screen::Zone}, {"x", 1, 2, 2, Screen::Town}, {"\x1b", 0, 2, 2, Screen::Zone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    resetGameState();
    makeDefaultCharacter();
    game.healthPotions = 2;
    game.manaPotions = 2;
    game.inTown = c.inTown;
    game.zone.name = "Gloamfen";
    // Frames of earlier cases would otherwise spoil front() and the count below.
    recorder.frames.clear();
    keys({c.key});  // a second read would use the script up
    // None is not expected by any case, so a result that was not assigned would show.
    Screen next = Screen::None;

    EXPECT_EQ(run([&] { next = showPotionScreen(); }).outcome, Outcome::Returned);

    EXPECT_EQ(next, c.next);
    EXPECT_EQ(game.healthPotions, c.healthPotions);
    EXPECT_EQ(game.manaPotions, c.manaPotions);
    EXPECT_TRUE(screenIsBlank());
    ASSERT_FALSE(recorder.frames.empty());
    // The screen is blank by now, so the menu is read from the first frame.
    const CellGrid& menu = recorder.frames.front();
    EXPECT_EQ(frameText(menu, 1, 1, 15), " Potion Screen:");
    EXPECT_EQ(frameText(menu, 3, 1, 14), " Drink Potion:");
    EXPECT_EQ(frameText(menu, 5, 1, 16), " (H)ealth Potion");
    EXPECT_EQ(frameText(menu, 6, 1, 14), " (M)ana Potion");
    EXPECT_EQ(frameText(menu, 24, 1, 22), "Current Zone: Gloamfen");
    EXPECT_EQ(frameAttr(menu, 2, 5), 15);
    // Each case starts with 2 + 2 = 4 potions, so a sum of 3 means one was drunk. That adds a
    // second frame with the message; any other key leaves just the menu frame.
    const bool drank = c.healthPotions + c.manaPotions == 3;
    EXPECT_EQ(recorder.frames.size(), drank ? 2u : 1u);
    if (drank) {
      EXPECT_EQ(frameText(recorder.frames.back(), 8, 1, 10), " You gain ");
    }
  }
}
