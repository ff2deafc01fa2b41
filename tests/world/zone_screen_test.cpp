/*
 * Plays scripted key presses through the zone screen and checks both the game state and what was
 * drawn. A ScreenRecorder keeps the screen at each key read, so pass 0 is the first full drawing
 * and pass n is what the player sees after n keys. One more pass than keys is recorded when the
 * screen is still waiting at the script's end. Console cells count from 0 and positions from 1, so
 * position (40, 13) is cell (39, 12). Steps draw random numbers, so tests that walk first choose a
 * seed.
 */
#include <filesystem>

#include "support/world_files.h"
#include "world/world.h"

class ZoneScreenTest : public GameTest {
 protected:
  // Map cell [r][c] is position (c + 2, r + 2), because the map is drawn from console column 1,
  // row 1. The one T makes a single town tile on an otherwise plain map.
  ZoneScreenTest() {
    makeDefaultCharacter("Bob");
    zone.rows[4][10] = 'T';  // position (12, 6)
    writeZone(scratch, 1, zone);
    scratch.write("kelvaran.lgo", "logo\n");
  }
  // Seeds for as many steps as there are keys, so a step's 2 in 100 encounter roll does not put a
  // fight between the passes a test counts. Keys that are not steps only make the count generous.
  RunResult walk(const std::vector<std::string>& presses) {
    seedForQuietSteps(static_cast<int>(presses.size()));
    keys(presses);
    return run([] { zoneScreen(); });
  }
  // A change here reaches the screen only after another writeZone, since zoneScreen loads the map
  // from the file.
  ZoneFile zone;
};

// The default position is (40, 13). The tag starts two columns left and two rows up, at (38, 11),
// and the pet stands two columns right and one row down, at (42, 14).
TEST_F(ZoneScreenTest, OnePassDrawsTheMapFrameGlyphTagAndPet) {
  game.race = 2;
  ScreenRecorder seen(backend);
  walk({"b"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.row(0, 0, 1, 20), " Quenmarl Ashreach! ");
  EXPECT_EQ(seen.row(0, 24, 1, 78),
            "Current Zone: Testland            Pos: 40x,13y 40xa,13ya      Brindlewick 2026");
  EXPECT_EQ(seen.attr(0, 40, 24), 30);
  EXPECT_EQ(seen.row(0, 1, 0, 80), " " + zone.rows[0] + " ");
  EXPECT_EQ(seen.row(0, 10, 37, 3), "Bob");  // tag at (38, 11)
  EXPECT_EQ(seen.row(0, 12, 39, 1), "\x02");
  EXPECT_EQ(seen.attr(0, 39, 12), 13);        // Gralt's colour
  EXPECT_EQ(seen.row(0, 13, 41, 1), "\xE0");  // the pet at (42, 14)
  EXPECT_EQ(seen.row(0, 5, 11, 1), "T");
  EXPECT_EQ(seen.dump(1), seen.dump(0));  // an unknown key only redraws
  EXPECT_FALSE(consoleState().cursorVisible);
}

// From (78, 24) the pet lands on (80, 25), the bottom right cell, where a glyph that moved the
// cursor on would scroll the screen. The title in row 0 and the glyph in row 23 show that nothing
// moved, and the second pass shows it for a redraw too.
TEST_F(ZoneScreenTest, APetInTheLastCellLeavesTheScreenInPlace) {
  game.posX = 78;
  game.posY = 24;
  ScreenRecorder seen(backend);
  walk({"b"});
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t pass : {0u, 1u}) {
    EXPECT_EQ(seen.row(pass, 0, 1, 19), " Quenmarl Ashreach!") << seen.dump(pass);
    EXPECT_EQ(seen.row(pass, 24, 79, 1), "\xE0");
    EXPECT_EQ(seen.row(pass, 23, 77, 1), "\x02");
  }
}

// A long zone name is cut at the bar's end, so no pass scrolls the screen.
// A 30-character name line keeps 29 characters and empties the map rows.
TEST_F(ZoneScreenTest, LongZoneNamesKeepEveryPassInPlace) {
  const std::string longName = "Ashreach Long Name Of Thirty!!";
  // The bar holds 78 characters between two blank cells. A 20-character name makes 14 + 20 + 1 +
  // 22 + 6 + 16 = 79, so the last digit of 2026 is lost; each further character costs one more.
  struct Case {
    std::size_t length;
    bool rowsRead;
    std::string bar;
  } cases[] = {
      {20, true, "Current Zone: Ashreach Long Name O Pos: 40x,13y 40xa,13ya      Brindlewick 202"},
      {21, true, "Current Zone: Ashreach Long Name Of Pos: 40x,13y 40xa,13ya      Brindlewick 20"},
      {29, true, "Current Zone: Ashreach Long Name Of Thirty! Pos: 40x,13y 40xa,13ya      Brindl"},
      {30, false, "Current Zone: Ashreach Long Name Of Thirty! Pos: 40x,13y 40xa,13ya      Brindl"},
  };
  for (const Case& c : cases) {
    zone.name = longName.substr(0, c.length);
    // Each row gets its own letter, so a map shifted by even one line fails the comparison.
    for (std::size_t row = 0; row < zone.rows.size(); ++row)
      zone.rows[row] = std::string(78, static_cast<char>('a' + row));
    writeZone(scratch, 1, zone);
    HeadlessBackend script({"b", "b", "b"});
    ScreenRecorder seen(script);
    runGameCode([] { zoneScreen(); });
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t pass = 0; pass < seen.size(); ++pass) {
      EXPECT_EQ(seen.row(pass, 0, 0, 20), "  Quenmarl Ashreach!") << c.length << seen.dump(pass);
      // Stops at row 9 because the name tag is drawn over row 10, the player over row 12 and the
      // pet over row 13.
      for (int row = 1; row <= 9; ++row) {
        const std::string map = c.rowsRead ? zone.rows[static_cast<std::size_t>(row - 1)] : "";
        EXPECT_EQ(seen.row(pass, row, 1, 78), map + std::string(78 - map.size(), ' '))
            << c.length << " pass " << pass << " row " << row;
      }
      EXPECT_EQ(seen.row(pass, 24, 0, 80), " " + c.bar + " ") << c.length << " pass " << pass;
    }
  }
}

// With both switched off, the cells checked in the first drawing test hold plain map dots.
TEST_F(ZoneScreenTest, NoPetOrTagWhenSwitchedOff) {
  game.pet = 0;
  game.showName = 0;
  ScreenRecorder seen(backend);
  walk({"b"});
  EXPECT_EQ(seen.row(0, 13, 41, 1), ".");
  EXPECT_EQ(seen.row(0, 10, 37, 3), "...");
}

TEST_F(ZoneScreenTest, StepsMoveAndBlankTheOldGlyphTagAndPet) {
  ScreenRecorder seen(backend);
  walk({"d", keyRightPress, "w"});
  // Two steps east and one north go from (40, 13) to (42, 12). prevX and prevY hold only the cell
  // left last, (42, 13), not the start.
  EXPECT_EQ(game.posX, 42);
  EXPECT_EQ(game.posY, 12);
  EXPECT_EQ(game.prevX, 42);
  EXPECT_EQ(game.prevY, 13);
  // After the first step the old cells show the map again, not the old drawing.
  EXPECT_EQ(seen.row(1, 12, 39, 2), ".\x02");
  EXPECT_EQ(seen.row(1, 10, 37, 4), ".Bob");
  EXPECT_EQ(seen.row(1, 13, 41, 2), ".\xE0");
  EXPECT_EQ(seen.row(1, 24, 40, 17), "41x,13y 40xa,13ya");
}

// The neighbours are the ZoneFile defaults 2, 3, 4, 5 for north, east, south and west. A crossing
// changes zoneId, so each case sets it back to 1 first.
TEST_F(ZoneScreenTest, EdgesLeadIntoTheNeighboursOnTheOppositeSide) {
  struct Case {
    int x, y;
    std::string key;
    int zone, newX, newY;
  } cases[] = {{40, 2, "w", 2, 40, 24},
               {79, 10, "d", 3, 2, 10},
               {40, 24, "s", 4, 40, 2},
               {2, 10, "a", 5, 79, 10},
               {40, 2, keyUpPress, 2, 40, 24}};
  for (const Case& c : cases) {
    game.zoneId = 1;
    game.posX = c.x;
    game.posY = c.y;
    game.prevX = 33;
    game.prevY = 7;
    HeadlessBackend script({c.key});
    seedForQuietSteps(1);
    runGameCode([] { zoneScreen(); });
    EXPECT_EQ(game.zoneId, c.zone) << c.key;
    EXPECT_EQ(game.posX, c.newX);
    EXPECT_EQ(game.posY, c.newY);
    // stepUnlessAt returns false at the edge before it records the old place, so the values set
    // above survive the crossing.
    EXPECT_EQ(game.prevX, 33);
    EXPECT_EQ(game.prevY, 7);
  }
}

// From x = 76 on the tag is held at column 74, and above y = 4 it is held in the top row. At x = 2
// it would start at position 0, one cell left of the screen, so its first letter is dropped and
// "ob" remains.
TEST_F(ZoneScreenTest, NameTagFollowsItsEdgeRules) {
  struct Case {
    int x, y;
    int column, row;  // console cell where the tag starts
    std::string text;
  } cases[] = {
      {77, 10, 73, 7, "Bob"}, {40, 3, 37, 0, "Bob"}, {40, 4, 37, 1, "Bob"}, {2, 10, 0, 7, "ob"}};
  for (const Case& c : cases) {
    game.posX = c.x;
    game.posY = c.y;
    HeadlessBackend script({"b"});
    ScreenRecorder seen(script);
    runGameCode([] { zoneScreen(); });
    EXPECT_EQ(seen.row(0, c.row, c.column, static_cast<int>(c.text.size())), c.text)
        << c.x << "," << c.y;
  }
}

// Zero hit points are first raised to 1, so 0 becomes 2 or 3, while 0 magic points become 1 or 2.
// A value above its maximum drops to it, and the last case checks that adding near the largest
// 32-bit number does not wrap round.
TEST_F(ZoneScreenTest, RegenerateAddsOneOrTwoUpToTheMaximum) {
  struct Case {
    int hp, maxHp, mp, maxMp;
    int lowHp, highHp, lowMp, highMp;
  } cases[] = {{0, 50, 0, 25, 2, 3, 1, 2},
               {50, 50, 25, 25, 50, 50, 25, 25},
               {70, 50, 30, 25, 50, 50, 25, 25},
               {49, 50, 24, 25, 50, 50, 25, 25},
               {2147483646, 2147483647, 5, 25, 2147483647, 2147483647, 6, 7}};
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      seedRandom(seed);
      game.hp = c.hp;
      game.maxHp = c.maxHp;
      game.mp = c.mp;
      game.maxMp = c.maxMp;
      regenerate();
      EXPECT_GE(game.hp, c.lowHp);
      EXPECT_LE(game.hp, c.highHp);
      EXPECT_GE(game.mp, c.lowMp);
      EXPECT_LE(game.mp, c.highMp);
    }
  }
  // A draw only where something is added.
  game.hp = 70;
  game.maxHp = 50;
  game.mp = 30;
  game.maxMp = 25;
  seedRandom(5);
  regenerate();
  // Both values are above their maximum, so neither takes a draw and the state is still the seed.
  EXPECT_EQ(game.randomState, 5u);
}

TEST_F(ZoneScreenTest, ATownTileEntersTheTownAndLeavingComesBackToIt) {
  TownFile town;
  writeTown(scratch, 1, town);
  zone.rows[10] = "short";  // lets the town box show through after leaving
  writeZone(scratch, 1, zone);
  game.posX = 11;
  game.posY = 6;
  ScreenRecorder seen(backend);
  // The step goes from (11, 6) onto the T at (12, 6), Escape leaves the town, and "b" only redraws
  // the zone. That gives the passes zone, town, zone, zone.
  walk({"d", escPress, "b"});
  ASSERT_EQ(seen.size(), 4u);  // the last is the read the script cannot answer
  EXPECT_EQ(seen.row(1, 24, 1, 22), "Current City: Testburg");
  EXPECT_EQ(seen.row(1, 19, 41, 1), "\x02");  // (42, 20)
  EXPECT_EQ(game.inTown, 0);
  EXPECT_EQ(game.posX, 12);
  EXPECT_EQ(game.posY, 6);
  EXPECT_EQ(game.townEntryX, 12);
  EXPECT_EQ(game.townEntryY, 6);
  EXPECT_EQ(seen.row(2, 11, 24, 1), "\xBA");  // not cleared, not reloaded
  EXPECT_EQ(seen.row(2, 5, 11, 1), "\x02");
}

TEST_F(ZoneScreenTest, QuitSavesClearsAndEnds) {
  // Without HOME the farewell gives the full path; the failed-save test below sets HOME and gets
  // the "~" form.
  const ScopedVariable home("HOME", std::nullopt);
  RunResult result;
  keys({"q"});
  Screen next = Screen::None;
  result = run([&] { next = zoneScreen(); });
  EXPECT_EQ(result.outcome, Outcome::Returned);
  EXPECT_EQ(next, Screen::Quit);
  EXPECT_EQ(trimmedRow(1), "");
  EXPECT_NE(scratch.read("SAVE/VELLMOR.DAT").find("Bob\r\n0\r\n0\r\n50\r\n"), std::string::npos);
  const auto saved = std::filesystem::canonical(scratch.path()) / "SAVE" / "VELLMOR.DAT";
  EXPECT_EQ(consoleState().farewell, "The character was saved in " + saved.string());
}

TEST_F(ZoneScreenTest, AFailedSaveShowsWhyWaitsForAKeyAndEndsAsAFailure) {
  // A directory standing where the save file belongs makes the write fail.
  std::filesystem::create_directories(scratch.path() / "SAVE/VELLMOR.DAT");
  const ScopedVariable home("HOME", scratch.path().string());
  ScreenRecorder seen(backend);
  // Escape quits and "x" answers the prompt of the failure message. That prompt is a key read too,
  // so the message is pass 1.
  keys({escPress, "x"});
  const RunResult result = run([] { zoneScreen(); });
  EXPECT_EQ(result.outcome, Outcome::Ended);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(consoleState().farewell,
            "The character was not saved: ~/SAVE/VELLMOR.DAT: Is a directory");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.row(1, 0, 0, 68),
            "The character could not be saved: ~/SAVE/VELLMOR.DAT: Is a directory");
  EXPECT_EQ(seen.row(1, 2, 0, 30), "Press any key to end the game.");
  EXPECT_EQ(trimmedRow(0), "");
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "SAVE/VELLMOR.DAT"));
}

TEST_F(ZoneScreenTest, HandOverKeysNameTheirScreens) {
  struct Case {
    std::string key;
    Screen screen;
  } cases[] = {{functionKeyPress(1), Screen::Setup},
               {functionKeyPress(3), Screen::ShopMenu},
               {"?", Screen::Help},
               {"c", Screen::CharacterInfo},
               {"E", Screen::Equipment},
               {"i", Screen::Inventory},
               {"L", Screen::MapLoading},
               {"n", Screen::NetworkCharacter},
               {"U", Screen::Potion},
               {"z", Screen::NetworkSlot},
               {"\x10", Screen::MessageLog}};
  for (const Case& c : cases) {
    HeadlessBackend script({c.key});
    Screen next = Screen::None;
    runGameCode([&] { next = zoneScreen(); });
    EXPECT_EQ(next, c.screen) << c.key;
    EXPECT_EQ(game.posX, 40);
  }
}

// Opponents get half the player's maximum hit points: with 1 they start at 0
// and die on the first attack, so a fight is "a", then the round's key.
TEST_F(ZoneScreenTest, F2FightsWithoutAStep) {
  game.maxHp = 1;
  game.hp = 1;
  game.mp = 0;
  ScreenRecorder seen(backend);
  keys({functionKeyPress(2), "x", "a", "x", "b"});
  run([] { zoneScreen(); });
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.row(1, 6, 8, 10), std::string(10, '\xDB'));
  EXPECT_EQ(seen.row(2, 1, 1, 14), " Fight Screen:");
  EXPECT_EQ(seen.row(4, 24, 1, 22), "Current Zone: Testland");
  // F2 starts the encounter directly instead of through afterStep, which would also have run
  // regenerate.
  EXPECT_EQ(game.mp, 0);  // no regeneration
  EXPECT_EQ(game.posX, 40);
  EXPECT_GE(game.gold, 55);
}

TEST_F(ZoneScreenTest, AStepThatRollsAnEncounterOntoATownFightsFirst) {
  game.maxHp = 1;
  game.hp = 1;
  game.posX = 11;
  game.posY = 6;
  writeTown(scratch, 1, TownFile{});
  // A step draws for hit points, then for magic points, then for the encounter. The loop repeats
  // that order and stops at a seed whose third draw is below 2 in 100; an added draw in afterStep
  // would need one here as well.
  std::uint32_t seed = 1;
  for (;; ++seed) {
    seedRandom(seed);
    randomNumber();
    randomNumber();
    if (randomNumber() % 100 < 2) break;
  }
  ScreenRecorder seen(backend);
  keys({"d", "x", "a", "x"});
  run([&] {
    seedRandom(seed);
    zoneScreen();
  });
  // The passes are zone, encounter, fight, fight result and town. The roll comes before the town
  // tile check, so the town opens only once the fight is over, and no key is left to leave it.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.row(1, 6, 8, 10), std::string(10, '\xDB'));
  EXPECT_EQ(seen.row(2, 1, 1, 14), " Fight Screen:");
  EXPECT_EQ(seen.row(4, 24, 1, 22), "Current City: Testburg");
  EXPECT_EQ(game.inTown, 1);
}
