/*
 * Checks what follows a won fight: the item drop roll, the level-up and the experience bar. A test
 * puts values into the shared game state, seeds the random generator where draws matter, calls one
 * game function and then compares the state with the text and colours on the screen grid. For the
 * drop and the ordinary level-up, comparing the generator's state with stateAfter(seed, n) also
 * fixes how many numbers were drawn, so an extra or missing draw fails even when the visible
 * result is right.
 */
#include <algorithm>
#include <climits>

#include "combat_support.h"
#include "items/items.h"

namespace {

struct DropCase {
  const char* name;
  std::uint32_t seed;
  // Slots taken before the roll, which the search for a free slot has to step over.
  std::vector<int> fullSlots;
  int filledSlot;  // -1: no slot changes
  // The message without its leading blank, which the test adds when there is a text.
  const char* row18;
};

// Seed 15 draws item 87 % 10 + 1 = 8 and 5105 % 100 = 5: a drop. Seed 1 draws
// 41 and 18467 % 100 = 67: none.
const DropCase dropCases[] = {
    {"IntoTheFirstSlot", 15, {}, 0, "The mob dropped an item!"},
    {"IntoTheLowestFreeSlot", 15, {0, 1, 3}, 2, "The mob dropped an item!"},
    {"NoRoom",
     15,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
     -1,
     "An item dropped, but you have no room!"},
    {"NoDrop", 1, {}, -1, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DropCase; failures then print the case name instead of raw bytes.
void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

// CombatTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring that base in a second time.
class ItemDropTest : public CombatTest, public ::testing::WithParamInterface<DropCase> {};

}  // namespace

TEST_P(ItemDropTest, DrawsTheItemFirstAndFillsTheLowestFreeSlot) {
  const DropCase& c = GetParam();
  // Item 11 differs from the drawn item 8, so overwriting a taken slot shows up in the comparison.
  for (int slot : c.fullSlots) game.inventory[static_cast<std::size_t>(slot)] = 11;
  // Copied after the slots are filled and before the roll, so filledSlot is the one permitted
  // difference.
  auto expected = game.inventory;
  if (c.filledSlot >= 0) expected[static_cast<std::size_t>(c.filledSlot)] = 8;
  setColor(15);
  seedRandom(c.seed);

  rollItemDrop();

  // Two draws in each case, even when nothing drops or there is no room: the item first, then the
  // chance.
  EXPECT_EQ(game.randomState, stateAfter(c.seed, 2));
  EXPECT_EQ(game.inventory, expected);
  EXPECT_EQ(trimmedRow(18), *c.row18 ? std::string(" ") + c.row18 : "");
  if (c.filledSlot >= 0) {
    EXPECT_EQ(trimmedRow(19), " You received a: [Battle Axe]");
    EXPECT_EQ(attrAt(16, 19), 15);
    // The bracketed name covers columns 17 to 28; the blank in column 29 carries the name's colour
    // too.
    for (int column = 17; column <= 29; ++column) EXPECT_EQ(attrAt(column, 19), 9) << column;
    EXPECT_EQ(attrAt(30, 19), 7);  // untouched
  } else {
    EXPECT_EQ(trimmedRow(19), "");
  }
  EXPECT_EQ(consoleState().attribute, 15);
}

INSTANTIATE_TEST_SUITE_P(Drops, ItemDropTest, ::testing::ValuesIn(dropCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The threshold is level * 1000 and experience is not spent: level 2 needs 2000, not another 1000
// on top. One call gives one level at most, so 50000 at level 1 still ends at level 2.
TEST_F(CombatTest, LevelUpNeedsTheTotalOfTheNextThreshold) {
  struct Case {
    int level, experience;
    bool levelsUp;
  };
  const Case cases[] = {{1, 0, false},   {1, 999, false},  {1, 1000, true}, {2, 1999, false},
                        {2, 2000, true}, {3, 2999, false}, {1, 50000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " experience " << c.experience);
    resetGameState();
    clearScreen();
    makeDefaultCharacter();
    game.level = c.level;
    game.experience = c.experience;
    // Below their maximums, to show that a level-up raises maxHp and maxMp without refilling hp
    // and mp.
    game.hp = 20;
    game.mp = 5;
    game.strength = 10;
    game.agility = 11;
    game.stamina = 12;
    game.intellect = 13;
    game.spirit = 14;
    seedRandom(1);  // gains 41 % 5 + 10 = 11 hp, 18467 % 5 + 10 = 12 mp

    checkLevelUp();

    // Scales the expected gains: maxHp is 50 + 11 = 61 after a level-up and stays 50 without one,
    // when no number is drawn either.
    const int up = c.levelsUp ? 1 : 0;
    EXPECT_EQ(game.level, c.level + up);
    EXPECT_EQ(game.experience, c.experience);
    EXPECT_EQ(game.maxHp, 50 + 11 * up);
    EXPECT_EQ(game.maxMp, 25 + 12 * up);
    EXPECT_EQ(game.hp, 20);
    EXPECT_EQ(game.mp, 5);
    EXPECT_EQ(game.strength, 10 + up);
    EXPECT_EQ(game.agility, 11 + up);
    EXPECT_EQ(game.stamina, 12 + up);
    EXPECT_EQ(game.intellect, 13 + up);
    EXPECT_EQ(game.spirit, 14 + up);
    EXPECT_EQ(game.randomState, stateAfter(1, 2 * up));
    EXPECT_EQ(trimmedRow(20), c.levelsUp ? " You gain a level!" : "");
    EXPECT_EQ(trimmedRow(21), c.levelsUp ? " You gain 11 hp!" : "");
    EXPECT_EQ(trimmedRow(22), c.levelsUp ? " You gain 12 mp!" : "");
    EXPECT_EQ(trimmedRow(23), c.levelsUp ? " Your stats increase!" : "");
    EXPECT_EQ(game.levelHpGain, 11 * up);
    EXPECT_EQ(game.levelMpGain, 12 * up);
  }
}

// At the highest level a file can hold, the threshold no longer fits in 32
// bits and every gain stops at the limit.
TEST_F(CombatTest, LevelUpStopsAtTheLimits) {
  makeDefaultCharacter();
  // The threshold 2147483 * 1000 = 2147483000 is still below INT_MAX (2147483647), so this level
  // can be gained.
  game.level = 2147483;
  game.experience = INT_MAX;
  game.maxHp = INT_MAX - 5;
  game.maxMp = INT_MAX;
  game.strength = game.agility = game.stamina = game.intellect = game.spirit = INT_MAX;
  seedRandom(1);
  checkLevelUp();
  EXPECT_EQ(game.level, 2147484);
  EXPECT_EQ(game.maxHp, INT_MAX);
  EXPECT_EQ(game.maxMp, INT_MAX);
  for (int attribute : {game.strength, game.agility, game.stamina, game.intellect, game.spirit})
    EXPECT_EQ(attribute, INT_MAX);

  // Here 2147484 * 1000 = 2147484000 is past INT_MAX. Wrapped to 32 bits it would be negative, and
  // any experience would seem enough.
  for (int level : {2147484, INT_MAX}) {
    game.level = level;
    checkLevelUp();
    EXPECT_EQ(game.level, level);
  }
}

TEST_F(CombatTest, ExperienceBarShowsTheShareOfTheCurrentLevel) {
  struct Case {
    int level, experience;
    float previousPercent, percent;
    int blocks;
  };
  // The percentage counts from the level's start: level 2 with 1500 is (1500 - 1000) / 10 = 50. At
  // experience 0 the previous percentage stays, as the case starting from 50 shows. Blocks stop at
  // 78 even for 500 percent, and a negative percentage draws none.
  const Case cases[] = {
      {1, 0, 0, 0, 0},       {1, 500, 0, 50, 38},
      {1, 990, 0, 99, 77},   {1, 1000, 0, 100, 78},
      {1, 5000, 0, 500, 78}, {2, 1010, 0, 1, 0},
      {2, 1500, 0, 50, 38},  {3, 2990, 0, 99, 77},
      {1, 0, 50, 50, 38},    {2147483, 5, 0, -214748176, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " experience " << c.experience);
    game.level = c.level;
    game.experience = c.experience;
    game.xpPercent = c.previousPercent;
    setColor(3);
    gotoXY(0, 23);
    // Fills the row with a letter in colour 3, so cells the bar leaves alone can be told from
    // cells it draws.
    printText("%s", std::string(80, 'z').c_str());
    gotoXY(0, 0);

    drawExperienceBar();

    EXPECT_FLOAT_EQ(game.xpPercent, c.percent);
    std::string row(80, 'z');
    std::fill_n(row.begin() + 1, c.blocks, '\xDB');
    EXPECT_EQ(rowText(23), row);
    for (int column = 1; column <= c.blocks; ++column) ASSERT_EQ(attrAt(column, 23), 5) << column;
    // The cell after the last block keeps its old colour; with 78 blocks that is column 79, still
    // on the screen.
    EXPECT_EQ(attrAt(c.blocks + 1, 23), 3);
    EXPECT_EQ(consoleState().attribute, 7);
  }
}
