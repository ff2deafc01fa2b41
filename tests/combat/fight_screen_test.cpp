/*
 * Drives the encounter and the fight screen with seeded random numbers and scripted keys, then
 * checks the visible cells, the recorded frames and the game's fields. A typical test sets up the
 * player, seeds the generator, queues keys and calls run, which reports whether the call returned,
 * ended the program or ran out of keys. Making an opponent takes the first four draws, so what a
 * fight draws starts at the fifth. Text that a later redraw or clear wipes is read from the
 * recorder's frames, the rest from the screen as the run left it.
 */
#include <algorithm>
#include <climits>
#include <filesystem>

#include "combat_support.h"
#include "items/items.h"

namespace {

// '#' for a block.
constexpr std::array<const char*, 12> bannerArt = {
    "##########   ##       ######      ##        ##  ############  ##",
    "##########   ##     ##########    ##        ##  ############  ##",
    "###          ##    ###      ###   ##        ##       ##       ##",
    "###          ##   ###             ##        ##       ##       ##",
    "###          ##   ##              ##        ##       ##       ##",
    "#########    ##  ###              ############       ##       ##",
    "#########    ##  ###      ######  ############       ##       ##",
    "###          ##   ##          ##  ##        ##       ##       ##",
    "###          ##   ###        ###  ##        ##       ##       ##",
    "###          ##    ###      ###   ##        ##       ##         ",
    "###          ##     ##########    ##        ##       ##       ##",
    "###          ##       ######      ##        ##       ##       ##",
};

// Makes a banner row comparable with bannerArt by turning the byte 0xDB, the full block of code
// page 437, into '#'. The text is taken by value, so the caller's string stays as it was.
std::string blocksAsHashes(std::string text) {
  for (char& c : text)
    if (c == '\xDB') c = '#';
  return text;
}

}  // namespace

// The banner is read from the first recorded frame, because by the end of the run the fight screen
// has replaced it.
TEST_F(CombatTest, EncounterShowsTheBannerThenTheFightScreen) {
  makeDefaultCharacter();
  keys({"x"});
  EXPECT_EQ(run(startEncounter).outcome, Outcome::ScriptUsedUp);

  ASSERT_GE(recorder.frames.size(), 2u);
  const CellGrid& banner = recorder.frames[0];
  for (int row = 6; row <= 17; ++row) {
    SCOPED_TRACE(row);
    // Row 6 is compared with bannerArt[0] and row 17 with bannerArt[11]. The art is 64 cells wide,
    // columns 8 to 71, which leaves eight blank cells on either side.
    EXPECT_EQ(blocksAsHashes(frameText(banner, row, 8, 64)),
              bannerArt[static_cast<std::size_t>(row - 6)]);
    EXPECT_EQ(frameText(banner, row, 0, 8), std::string(8, ' '));
    EXPECT_EQ(frameText(banner, row, 72, 8), std::string(8, ' '));
  }
  EXPECT_EQ(frameText(banner, 5, 0, 80), std::string(80, ' '));
  EXPECT_EQ(frameText(banner, 18, 0, 80), std::string(80, ' '));
  // frameAttr takes the column before the row, the reverse of frameText: these are column 8 of row
  // 6 and column 70 of row 17, blocks in the first and last rows of the art.
  EXPECT_EQ(frameAttr(banner, 8, 6), 12);
  EXPECT_EQ(frameAttr(banner, 70, 17), 12);
  EXPECT_EQ(rowText(1, 1, 14), " Fight Screen:");
}

// With no key queued, the run stops at the first key wait and leaves the first drawing on the
// screen. The odd maximum of 61 shows that half of it is rounded down to the opponent's 30 hp; its
// 75 mp are 25 for each of the player's 3 levels. The player's box shows the current 47 hp, and
// the last hit of 9 is back at 0.
TEST_F(CombatTest, FirstScreenShowsTheOpponentAndThePlayer) {
  makeDefaultCharacter();
  game.level = 3;
  game.maxHp = 61;
  game.hp = 47;
  game.mp = 30;
  game.armorItem = 4;
  game.lastHitDamage = 9;
  game.zone.name = "Gloamfen";
  // level 45 % 3 + 1 = 1, armour class 29216 % 3 + 1 = 3, gold 24198 % 10 + 5 = 13, xp 17795 % 50 =
  // 45
  ASSERT_EQ(Draws(2).take(4), (std::vector<int>{45, 29216, 24198, 17795}));
  seedRandom(2);

  EXPECT_EQ(run(runFightScreen).outcome, Outcome::ScriptUsedUp);

  EXPECT_EQ(rowText(1, 1, 14), " Fight Screen:");
  EXPECT_EQ(rowText(24, 1, 22), "Current Zone: Gloamfen");
  EXPECT_EQ(trimmedRow(3), " Name: a savage bunny");
  EXPECT_EQ(trimmedRow(4), " HP:30  MP:75  Lvl:1");
  EXPECT_EQ(trimmedRow(5), " AC:3   Dmg:0  Gold:13  XP:45");
  EXPECT_EQ(trimmedRow(6), " Mob: 100.00 MAXHP: 30");
  EXPECT_EQ(trimmedRow(7), " Mob: [++++++++++]");
  // Rows 16 to 23 from column 44, with the line-drawing bytes of code page 437. The box is 35
  // cells wide: 11 and 21 inside, plus three upright lines.
  const char* box[] = {
      "Dmg: 0  AC: 4",
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xB3 (A)ttack  \xB3 Bob                 \xB3",
      "\xB3 (S)kill   \xB3 HP:47               \xB3",
      "\xB3 (M)agic   \xB3 MP:30               \xB3",
      "\xB3 (I)tem    \xB3                     \xB3",
      "\xB3 (F)lee    \xB3                     \xB3",
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
  };
  for (int row = 16; row <= 23; ++row) {
    std::string expected = box[row - 16];
    // Padding to 36 cells also checks that column 79 and the rest of the short damage line are
    // blank.
    EXPECT_EQ(rowText(row, 44, 36), expected + std::string(36 - expected.size(), ' ')) << row;
    EXPECT_EQ(rowText(row, 0, 44), std::string(44, ' ')) << row;
  }
  // The colour starts at column 57, just right of the box's middle line, and runs for ten cells,
  // past the end of the number.
  for (int column = 44; column <= 78; ++column) {
    int hpColor = column >= 57 && column <= 66 ? 12 : 15;
    int mpColor = column >= 57 && column <= 66 ? 9 : 15;
    EXPECT_EQ(attrAt(column, 19), hpColor) << column;
    EXPECT_EQ(attrAt(column, 20), mpColor) << column;
    EXPECT_EQ(attrAt(column, 18), 15) << column;
  }
  EXPECT_EQ(game.lastHitDamage, 0);
  EXPECT_EQ(game.monsterMaxHp, 30);
}

namespace {

// A player and a seed with the opponent they must give. Half of maxHp becomes hp and 25 times
// level becomes mp; the four draws set level, armour class, gold and xp, in that order.
struct GeneratedCase {
  int level, maxHp;
  std::uint32_t seed;
  int hp, mp, monsterLevel, monsterAc, gold, xp;
};

// Seed 1 draws 41, 18467, 6334, 26500; seed 2 draws 45, 29216, 24198, 17795.
const GeneratedCase generatedCases[] = {
    {1, 50, 1, 25, 25, 1, 1, 9, 0},
    {1, 51, 2, 25, 25, 1, 1, 13, 45},
    {7, 120, 1, 60, 175, 41 % 7 + 1, 18467 % 7 + 1, 9, 0},
    {1, 1, 2, 0, 25, 1, 1, 13, 45},
    {2147483, 2147483647, 2, 1073741823, 53687075, 45 % 2147483 + 1, 29216 % 2147483 + 1, 13, 45},
};

}  // namespace

// For level 7 and seed 1: 120 / 2 = 60 hp, 7 * 25 = 175 mp, level 41 % 7 + 1 = 7, armour class
// 18467 % 7 + 1 = 2, gold 6334 % 10 + 5 = 9, xp 26500 % 50 = 0. At player level 1 the remainder is
// 0 for any draw, so level and armour class are 1.
TEST_F(CombatTest, OpponentIsGeneratedFromLevelAndMaximumHp) {
  for (const GeneratedCase& c : generatedCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " maxHp " << c.maxHp);
    game.level = c.level;
    game.maxHp = c.maxHp;
    // A leftover value, so the 0 expected below has to come from generateMonster.
    game.monsterDamage = 5;
    seedRandom(c.seed);
    generateMonster();
    EXPECT_EQ(game.monsterHp, c.hp);
    EXPECT_EQ(game.monsterMaxHp, c.hp);
    EXPECT_EQ(game.monsterMp, c.mp);
    EXPECT_EQ(game.monsterLevel, c.monsterLevel);
    EXPECT_EQ(game.monsterAc, c.monsterAc);
    EXPECT_EQ(game.monsterDamage, 0);
    EXPECT_EQ(game.monsterGold, c.gold);
    EXPECT_EQ(game.monsterXp, c.xp);
    EXPECT_EQ(game.randomState, stateAfter(c.seed, 4));
  }
}

// A mark stands for a full tenth: 52 percent gives 5 and 48 gives 4, so the share is cut down, not
// rounded, and 8 percent or a negative share gives none. The colour belongs to a mark's place, not
// to the share: at 52 percent the marks run 4, 4, 12, 12, 14.
TEST_F(CombatTest, HealthBarMarksAreColouredByPlace) {
  struct Case {
    int hp, maxHp;
    const char* percent;
    int marks;
  };
  const Case cases[] = {{100, 100, "100.00", 10}, {52, 100, "52.00", 5}, {48, 100, "48.00", 4},
                        {10, 100, "10.00", 1},    {8, 100, "8.00", 0},   {-2, 25, "-8.00", 0}};
  const int placeColors[] = {4, 4, 12, 12, 14, 14, 14, 10, 10, 10};
  makeDefaultCharacter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    game.monsterHp = c.hp;
    game.monsterMaxHp = c.maxHp;
    drawFightScreen();
    EXPECT_EQ(trimmedRow(6),
              " Mob: " + std::string(c.percent) + " MAXHP: " + std::to_string(c.maxHp));
    std::string bar(10, ' ');
    std::fill_n(bar.begin(), c.marks, '+');
    EXPECT_EQ(rowText(7, 7, 10), bar);
    for (int i = 0; i < c.marks; ++i) EXPECT_EQ(attrAt(7 + i, 7), placeColors[i]) << i;
    // The bracket keeps its column after the ten cells from 7 to 16, however few marks there are.
    EXPECT_EQ(charAt(17, 7), ']');
    EXPECT_EQ(attrAt(17, 7), 15);
  }
}

// An opponent of a player with maximum hp 0 or 1 has 0 maximum hp (a hand-
// edited file can give it any hp): its share shows as 0.00 with no mark.
TEST_F(CombatTest, AnOpponentWithoutMaximumHpShowsAZeroShare) {
  // Half of 0 or 1 is 0 in whole numbers, so a plain division for the share would divide by zero.
  for (int playerMaxHp : {0, 1}) {
    for (int hp : {0, 7, -3}) {
      makeDefaultCharacter();
      game.maxHp = playerMaxHp;
      generateMonster();
      game.monsterHp = hp;
      drawFightScreen();
      // This also rules out NaN and infinity, which 0 / 0 and 7 / 0 give in floating point.
      EXPECT_EQ(game.monsterHpPercent, 0.0f) << playerMaxHp << " " << hp;
      EXPECT_EQ(trimmedRow(6), " Mob: 0.00 MAXHP: 0") << playerMaxHp << " " << hp;
      EXPECT_EQ(trimmedRow(7), " Mob: [          ]");
    }
  }
}

TEST_F(CombatTest, KeysOtherThanAttackAndFleeOnlyRedraw) {
  makeDefaultCharacter();
  seedRandom(2);
  // The last key is built with a count because the literal "\0" would convert to an empty string.
  keys({"s", "M", "i", "x", std::string(1, '\0')});
  EXPECT_EQ(run(runFightScreen).outcome, Outcome::ScriptUsedUp);
  EXPECT_EQ(game.randomState, stateAfter(2, 4));
  // One frame for the first drawing and one for each of the five keys.
  EXPECT_EQ(recorder.frames.size(), 6u);
  EXPECT_EQ(game.hp, 50);
  EXPECT_EQ(game.monsterHp, 25);
  EXPECT_EQ(trimmedRow(11), "");
}

// The F7 key arrives as 0 and the code of "A": the 0 redraws, the "A" attacks.
TEST_F(CombatTest, SecondByteOfAnExtendedKeyIsAKeyOfItsOwn) {
  makeDefaultCharacter();
  seedRandom(2);
  keys({functionKeyPress(7)});
  EXPECT_EQ(run(runFightScreen).outcome, Outcome::ScriptUsedUp);  // in the round's key wait
  // Four draws for the opponent, then four for the round: damage, dodge roll, the opponent's roll
  // and its hit roll.
  EXPECT_EQ(game.randomState, stateAfter(2, 8));
  // damage 29484 % 2 + 1 = 1; 19650 % 10 = 0 dodges
  EXPECT_EQ(trimmedRow(11), " P: a savage bunny dodges your attack!");
}

TEST_F(CombatTest, SuccessfulFlightClearsTheScreenAndReturns) {
  makeDefaultCharacter();
  seedRandom(2);  // the flight draw 29484 % 10 = 4 is below 5
  keys({"F"});
  EXPECT_EQ(run(runFightScreen).outcome, Outcome::Returned);
  // The message is wiped before the call returns, so it has to be looked up among the recorded
  // frames.
  const CellGrid* fled = frameShowing(30, 11, "You flee from battle!");
  ASSERT_NE(fled, nullptr);
  EXPECT_EQ(frameText(*fled, 11, 0, 30), std::string(30, ' '));
  EXPECT_TRUE(screenIsBlank());
  // Four draws for the opponent and one for the flight: after a successful flight the opponent
  // gets no attack.
  EXPECT_EQ(game.randomState, stateAfter(2, 5));
  EXPECT_EQ(game.monsterDead, 0);
}

// A failed flight skips the player's damage and dodge roll, so the draws go from the flight
// straight to the opponent's roll and hit roll, seven in all. The second seed sits on the
// boundary: 5 is the lowest remainder that fails.
TEST_F(CombatTest, FailedFlightGivesTheOpponentAFreeAttack) {
  struct Case {
    std::uint32_t seed;
    std::vector<int> draws;  // opponent, flight, roll, hit roll
    int roll;
    const char* row5;
  };
  const Case cases[] = {
      // flight 19169 % 10 = 9 fails; roll 15724 % 3 = 1 against armour 2; 11478 % 10 = 8 hits
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478}, 1, " AC:1   Dmg:1  Gold:9   XP:0"},
      // flight 17345 % 10 = 5 fails too; roll 27504 % 3 = 0; 20815 % 10 = 5 hits
      {4, {51, 17945, 27159, 386, 17345, 27504, 20815}, 0, " AC:1   Dmg:0  Gold:14  XP:36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    resetGameState();
    makeDefaultCharacter();
    // The recorder lasts for the whole test; without this the frame count and index below would
    // include the case before.
    recorder.frames.clear();
    ASSERT_EQ(Draws(c.seed).take(7), c.draws);
    seedRandom(c.seed);
    // The f tries to flee and the x ends the round's key wait; after the redraw no key is left and
    // the run stops.
    keys({"f", "x"});
    EXPECT_EQ(run(runFightScreen).outcome, Outcome::ScriptUsedUp);

    EXPECT_EQ(game.randomState, stateAfter(c.seed, 7));
    EXPECT_EQ(game.fleeFailed, 1);
    EXPECT_EQ(game.hp, 50);
    EXPECT_EQ(game.monsterDamage, c.roll);
    // Armour 2 comes off the roll: 1 - 2 = -1 and 0 - 2 = -2. Both are absorbed, so hp stays at 50
    // although the hit roll succeeds.
    EXPECT_EQ(game.monsterNetDamage, c.roll - 2);
    // The message stands through the attack and its key wait.
    ASSERT_EQ(recorder.frames.size(), 4u);
    const CellGrid& wait = recorder.frames[2];
    EXPECT_EQ(frameText(wait, 11, 0, 60),
              std::string(22, ' ') + "You try to flee from battle, but fail!");
    EXPECT_EQ(frameText(wait, 12, 1, 58),
              "M: a savage bunny attacks but your armor absorbs the blow!");
    // The opponent's lines are not redrawn during the round, so the old 0 still stands here.
    EXPECT_EQ(frameText(wait, 5, 1, 14), "AC:1   Dmg:0  ");
    // The next redraw removes it and shows the roll.
    EXPECT_EQ(trimmedRow(11), "");
    EXPECT_EQ(trimmedRow(5), c.row5);
  }
}

TEST_F(CombatTest, DeathInTheFightEndsTheProgram) {
  makeDefaultCharacter();
  game.hp = 1;
  game.armorItem = 0;
  seedRandom(1);  // as above, but without armour the roll of 1 hits
  keys({"f", "x"});
  RunResult result = run(runFightScreen);
  EXPECT_EQ(result.outcome, Outcome::Ended);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(rowText(12, 1, 40), "M: a savage bunny hits you for 1 damage!");
  // The check ends at column 43 because the action box begins at 44, with its top edge on this
  // row.
  EXPECT_EQ(rowText(17, 0, 44), " You are dead!" + std::string(30, ' '));
  EXPECT_EQ(game.hp, 0);
  EXPECT_FALSE(std::filesystem::exists("SAVE"));
}

// Draws runs ahead of the game with the same seed and must be stepped in the fight's own order:
// opponent, attack, drop, level gains. A draw added, removed or moved in the fight shifts the
// later values and fails the checks below.
TEST_F(CombatTest, WinBringsGoldExperienceADropAndALevel) {
  makeDefaultCharacter();
  game.maxHp = 1;  // an opponent with 0 hp
  game.hp = 1;
  game.experience = 995;
  // Slot 0 is taken, so the drop must land in slot 1 and leave the 7 alone.
  game.inventory[0] = 7;
  Draws draws(42);
  draws.take(2);
  const int gold = draws.next() % 10 + 5;
  const int xp = draws.next() % 50;
  const int damage = draws.next() % 2 + 1;
  ASSERT_GE(draws.next() % 10, 2);  // a hit
  draws.next();                     // the dead opponent's roll, and no hit roll
  // The item is drawn before the chance that it drops.
  const int item = draws.next() % 10 + 1;
  ASSERT_LT(draws.next() % 100, 10);  // it drops
  const int hpGain = draws.next() % 5 + 10;
  const int mpGain = draws.next() % 5 + 10;
  // Guards the choice of seed: 995 + 6 = 1001 reaches the 1000 that brings level 2.
  ASSERT_GE(995 + xp, 1000);
  // With an item coloured 15 like the plain text, the colour check on row 19 would prove nothing.
  ASSERT_NE(itemColor(item), 15);
  seedRandom(42);
  keys({"a", "x"});

  EXPECT_EQ(run(runFightScreen).outcome, Outcome::Returned);

  EXPECT_EQ(game.randomState, draws.state);
  EXPECT_EQ(game.gold, 50 + gold);
  EXPECT_EQ(game.experience, 995 + xp);
  EXPECT_EQ(game.inventory[0], 7);
  EXPECT_EQ(game.inventory[1], item);
  EXPECT_EQ(game.level, 2);
  EXPECT_EQ(game.maxHp, 1 + hpGain);
  EXPECT_EQ(game.maxMp, 25 + mpGain);
  // The new level raises the maximum but does not refill the current hp.
  EXPECT_EQ(game.hp, 1);
  EXPECT_EQ(game.monsterDead, 0);
  EXPECT_TRUE(screenIsBlank());

  ASSERT_FALSE(recorder.frames.empty());
  const CellGrid& last = recorder.frames.back();  // the pause after the last message
  const std::string name = itemName(item);
  const std::string hit = "P: You hit a savage bunny for " + std::to_string(damage) + " damage!";
  EXPECT_EQ(frameText(last, 11, 1, static_cast<int>(hit.size())), hit);
  EXPECT_EQ(frameText(last, 13, 1, 42), "You land a killing blow on a savage bunny!");
  EXPECT_EQ(frameText(last, 17, 1, 19), "You win the battle!");
  EXPECT_EQ(frameText(last, 18, 1, 24), "The mob dropped an item!");
  EXPECT_EQ(frameText(last, 19, 1, 17 + static_cast<int>(name.size())),
            "You received a: " + name + " ");
  EXPECT_EQ(frameAttr(last, 17, 19), itemColor(item));
  EXPECT_EQ(frameText(last, 20, 1, 17), "You gain a level!");
  // The gain is 10 to 14, so with two digits the line is 15 cells long.
  EXPECT_EQ(frameText(last, 21, 1, 15), "You gain " + std::to_string(hpGain) + " hp!");
  EXPECT_EQ(frameText(last, 22, 1, 15), "You gain " + std::to_string(mpGain) + " mp!");
  EXPECT_EQ(frameText(last, 23, 1, 20), "Your stats increase!");
}

// INT_MAX - 3 + 14 and INT_MAX - 1 + 6 would both overflow an int; the rewards must stop at
// INT_MAX instead.
TEST_F(CombatTest, WinRewardsStopAtTheLimit) {
  makeDefaultCharacter();
  game.maxHp = 1;
  game.gold = INT_MAX - 3;
  game.experience = INT_MAX - 1;
  // INT_MAX / 1000 rounded down, so the capped experience still covers 2147483 * 1000 =
  // 2147483000.
  game.level = 2147483;
  seedRandom(42);  // gold 14, xp 6
  keys({"A", "x"});
  EXPECT_EQ(run(runFightScreen).outcome, Outcome::Returned);
  EXPECT_EQ(game.gold, INT_MAX);
  EXPECT_EQ(game.experience, INT_MAX);
  EXPECT_EQ(game.level, 2147484);
}
