#include <climits>
#include <filesystem>

#include "combat_support.h"
#include "items/items.h"

namespace {

struct RoundCase {
  const char* name;
  std::uint32_t seed;
  std::vector<int> draws;  // what the seed gives, in the order the round draws
  int weaponItem, armorItem, monsterLevel, monsterHp, fleeFailed;
  std::string row11, row12, row13, row17;
  int hp, monsterHpAfter, lastHitDamage, monsterDamage, monsterNetDamage, monsterDead;
};

// The player starts every round at 50 hp, with a last hit of 7 before it.
// Laid out by hand, a few lines a case: the formatter gives every value a line.
// clang-format off
const RoundCase roundCases[] = {
    // damage 45 % 2 + 1 = 2; 29216 % 10 = 6 hits; roll 24198 % 5 = 3; 17795 % 10 = 5 hits
    {"HitAndHitBack", 2, {45, 29216, 24198, 17795}, 6, 0, 3, 25, 0,
     "P: You hit a savage bunny for 2 damage!", "M: a savage bunny hits you for 3 damage!", "", "",
     47, 23, 2, 3, 3, 0},
    // both dodge rolls at 2 of 10 land: 97 % 2 + 1 = 2; 4582 % 10 = 2 hits; roll 15113 % 3 = 2;
    // 9592 % 10 = 2 hits
    {"RollsOfTwoHitBothWays", 18, {97, 4582, 15113, 9592}, 6, 0, 1, 25, 0,
     "P: You hit a savage bunny for 2 damage!", "M: a savage bunny hits you for 2 damage!", "", "",
     48, 23, 2, 2, 2, 0},
    // damage 136 % 2 + 1 = 1; 2491 % 10 = 1 dodges; roll 107 % 3 = 2; 3440 % 10 = 0 misses,
    // so the net of 2 - 1 is set back to 0
    {"DodgeAndMiss", 30, {136, 2491, 107, 3440}, 6, 1, 1, 25, 0,
     "P: a savage bunny dodges your attack!", "M: a savage bunny attacks you, but misses!", "", "",
     50, 25, 0, 2, 0, 0},
    // roll 24198 % 3 = 0 against armour 2: the net stays -2 and the blow is absorbed
    {"HitAndAbsorbed", 2, {45, 29216, 24198, 17795}, 6, 2, 1, 25, 0,
     "P: You hit a savage bunny for 2 damage!",
     "M: a savage bunny attacks but your armor absorbs the blow!", "", "",
     50, 23, 2, 0, -2, 0},
    // damage 58 % 2 + 1 = 1; 6673 % 10 = 3 hits; roll 30119 % 3 = 2 equals armour 2; 15745 % 10 = 5
    {"AbsorbedAtNetZero", 6, {58, 6673, 30119, 15745}, 6, 2, 1, 25, 0,
     "P: You hit a savage bunny for 1 damage!",
     "M: a savage bunny attacks but your armor absorbs the blow!", "", "",
     50, 24, 1, 2, 0, 0},
    // the empty hand deals 45 % 1 + 0 = 0
    {"EmptyHandHitsForNothing", 2, {45, 29216, 24198, 17795}, 0, 2, 1, 25, 0,
     "P: You hit a savage bunny for 0 damage!",
     "M: a savage bunny attacks but your armor absorbs the blow!", "", "",
     50, 25, 0, 0, -2, 0},
    // 41 % 2 + 1 = 2 takes the last 2 hp; roll 6334 % 3 = 1 still set; no hit roll
    {"KillingHit", 1, {41, 18467, 6334}, 6, 2, 1, 2, 0,
     "P: You hit a savage bunny for 2 damage!", "", "You land a killing blow on a savage bunny!",
     "You win the battle!",
     50, 0, 2, 1, -1, 1},
    // 28170 % 10 = 0 dodges, yet an opponent at 0 hp dies; roll 311 % 3 = 2
    {"KillAfterDodge", 8, {64, 28170, 311}, 6, 2, 1, 0, 0,
     "P: a savage bunny dodges your attack!", "", "You land a killing blow on a savage bunny!",
     "You win the battle!",
     50, 0, 0, 2, 0, 1},
    // after a failed flight only the opponent draws: roll 41 % 5 = 1; 18467 % 10 = 7 hits
    {"OpponentAloneAfterFailedFlight", 1, {41, 18467}, 6, 0, 3, 25, 1,
     "", "M: a savage bunny hits you for 1 damage!", "", "",
     49, 25, 7, 1, 1, 0},
};
// clang-format on

void PrintTo(const RoundCase& c, std::ostream* out) { *out << c.name; }

class CombatRoundTest : public CombatTest, public ::testing::WithParamInterface<RoundCase> {};

}  // namespace

TEST_P(CombatRoundTest, DrawsInOrderAndReportsEachBlowOnItsRow) {
  const RoundCase& c = GetParam();
  ASSERT_EQ(Draws(c.seed).take(static_cast<int>(c.draws.size())), c.draws);
  makeDefaultCharacter();
  game.weaponItem = c.weaponItem;
  game.armorItem = c.armorItem;
  game.monsterLevel = c.monsterLevel;
  game.monsterHp = c.monsterHp;
  game.fleeFailed = c.fleeFailed;
  game.lastHitDamage = 7;
  game.lastArmorAc = 9;
  seedRandom(c.seed);
  keys({"x"});

  ASSERT_EQ(run([] { runCombatRound(3, 3); }).outcome, Outcome::Returned);

  EXPECT_EQ(game.randomState, stateAfter(c.seed, static_cast<int>(c.draws.size())));
  EXPECT_EQ(trimmedRow(11), c.row11.empty() ? "" : " " + c.row11);
  EXPECT_EQ(trimmedRow(12), c.row12.empty() ? "" : " " + c.row12);
  EXPECT_EQ(trimmedRow(13), c.row13.empty() ? "" : " " + c.row13);
  EXPECT_EQ(trimmedRow(17), c.row17.empty() ? "" : " " + c.row17);
  EXPECT_EQ(game.hp, c.hp);
  EXPECT_EQ(game.monsterHp, c.monsterHpAfter);
  EXPECT_EQ(game.lastHitDamage, c.lastHitDamage);
  EXPECT_EQ(game.lastArmorAc, itemDef(c.armorItem).ac);
  EXPECT_EQ(game.monsterDamage, c.monsterDamage);
  EXPECT_EQ(game.monsterNetDamage, c.monsterNetDamage);
  EXPECT_EQ(game.monsterDead, c.monsterDead);
  EXPECT_EQ(backend.keysRead(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rounds, CombatRoundTest, ::testing::ValuesIn(roundCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CombatTest, TheMessagesNameTheOpponentFromTheTables) {
  makeDefaultCharacter();
  game.monsterLevel = 3;
  game.monsterHp = 25;
  game.armorItem = 0;
  seedRandom(2);  // a hit and a hit back, as in HitAndHitBack
  keys({"x"});
  run([] { runCombatRound(8, 6); });
  EXPECT_EQ(trimmedRow(11), " P: You hit a chaos metal slime for 2 damage!");
  EXPECT_EQ(trimmedRow(12), " M: a chaos metal slime hits you for 3 damage!");
}

// Death ends the program at once, after the key; hp may end below 0, and at
// the lower limit it stops there instead of wrapping.
TEST_F(CombatTest, DeathEndsTheProgramWithoutSaving) {
  for (int hpBefore : {3, INT_MIN + 1}) {
    SCOPED_TRACE(hpBefore);
    resetGameState();
    makeDefaultCharacter();
    game.hp = hpBefore;
    game.armorItem = 0;
    game.monsterLevel = 3;
    game.monsterHp = 25;
    seedRandom(2);  // the opponent hits for 24198 % 5 = 3
    keys({"x"});

    RunResult result = run([] { runCombatRound(3, 3); });

    EXPECT_EQ(result.outcome, Outcome::Ended);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(game.hp, hpBefore == 3 ? 0 : INT_MIN);
    EXPECT_EQ(rowText(12, 1, 40), "M: a savage bunny hits you for 3 damage!");
    EXPECT_EQ(trimmedRow(17), " You are dead!");
    EXPECT_FALSE(std::filesystem::exists("SAVE"));
  }
}
