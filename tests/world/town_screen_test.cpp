/*
 * Plays the town screen with scripted keys and checks frames, moves, shop doors and hand-overs.
 * The fixture writes a zone and a town file for zone 1 and puts the player at the town gate, with
 * the zone position to return to already stored. Tests then change the state they need, run the
 * screen until it returns or the keys run out, and read the game state or the recorded frames.
 */
#include <filesystem>

#include "support/world_files.h"
#include "world/world.h"

class TownScreenTest : public GameTest {
 protected:
  TownScreenTest() {
    makeDefaultCharacter("Bob");
    // Cell (column, row) lies at (26 + column, 5 + row), so these two doors sit at opposite
    // corners of the walkable area.
    town.rows[0][0] = 'A';    // reached at (26, 5)
    town.rows[15][31] = 'W';  // reached at (57, 20)
    writeZone(scratch, 1, ZoneFile{});
    writeTown(scratch, 1, town);
    game.inTown = 1;
    game.townEntryX = 12;
    game.townEntryY = 6;
    game.posX = 42;
    game.posY = 20;
  }
  Screen runTown(const std::vector<std::string>& presses) {
    keys(presses);
    // Remains None when the keys run out before the screen hands over.
    Screen next = Screen::None;
    run([&] { next = townScreen(); });
    return next;
  }
  TownFile town;
};

TEST_F(TownScreenTest, DrawsTheBoxWithTheNameAndFlag) {
  game.race = 3;
  ScreenRecorder seen(backend);
  runTown({});
  const std::string line(32, '\xCD');
  // 34 cells: 12 for the corner, one line piece, the name and the flag, then 21 line pieces and
  // the corner.
  EXPECT_EQ(seen.row(0, 3, 24, 34),
            std::string("\xC9\xCDTestburg 1") + std::string(21, '\xCD') + "\xBB");
  EXPECT_EQ(seen.row(0, 4, 24, 34), "\xBA" + town.rows[0] + "\xBA");
  // The player's glyph replaces cell 16 of row 15. Recorded columns and rows count from 0, so
  // position (42, 20) is read at (41, 19).
  EXPECT_EQ(seen.row(0, 19, 24, 34), std::string("\xBA") + town.rows[15].substr(0, 16) + "\x02" +
                                         town.rows[15].substr(17) + "\xBA");
  EXPECT_EQ(seen.attr(0, 41, 19), 14);
  EXPECT_EQ(seen.row(0, 20, 24, 34), "\xC8" + line + "\xBC");
  EXPECT_EQ(seen.row(0, 24, 1, 56), "Current City: Testburg            Pos: 42x,20y 40xa,13ya");
  EXPECT_EQ(seen.row(0, 0, 1, 19), " Quenmarl Ashreach!");
}

TEST_F(TownScreenTest, MovesStopAtTheBoundsAndStillRunTheStep) {
  struct Case {
    int x, y;
    std::string key;
    int newX, newY;
    bool moved;
  } cases[] = {{30, 5, "w", 30, 5, false},       {30, 20, "s", 30, 20, false},
               {26, 10, "a", 26, 10, false},     {57, 10, "d", 57, 10, false},
               {30, 6, keyUpPress, 30, 5, true}, {56, 10, "D", 57, 10, true}};
  for (const Case& c : cases) {
    game.posX = c.x;
    game.posY = c.y;
    // A marker no case uses as its position: a refused move must leave it, a real one overwrites
    // it with the old position.
    game.prevX = 1;
    game.prevY = 1;
    game.hp = 10;
    HeadlessBackend script({c.key});
    runGameCode([] { townScreen(); });
    EXPECT_EQ(game.posX, c.newX) << c.key;
    EXPECT_EQ(game.posY, c.newY);
    EXPECT_EQ(game.prevX, c.moved ? c.x : 1);
    EXPECT_EQ(game.prevY, c.moved ? c.y : 1);
    EXPECT_GT(game.hp, 10);  // regenerated
  }
}

// The first and third cases push against the bounds while already on a door, so the shop must open
// although the player does not move. The second walks onto the door.
TEST_F(TownScreenTest, ShopCellsAtTheCornersOpenTheirShops) {
  struct Case {
    int x, y;
    std::string key;
    std::string heading;
  } cases[] = {{26, 5, "a", " Shop Screen: Armor Shop"},
               {27, 5, "a", " Shop Screen: Armor Shop"},
               {57, 20, "s", " Shop Screen: Weapon Shop"}};
  for (const Case& c : cases) {
    game.posX = c.x;
    game.posY = c.y;
    // The x closes the shop, giving three frames: town, shop, town.
    HeadlessBackend script({c.key, "x"});
    ScreenRecorder seen(script);
    runGameCode([] { townScreen(); });
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.row(1, 1, 1, static_cast<int>(c.heading.size())), c.heading);
    ASSERT_EQ(seen.size(), 3u);  // back in the town after the shop
    EXPECT_EQ(seen.row(2, 3, 24, 1), "\xC9");
  }
}

TEST_F(TownScreenTest, KeysOutsideTheTableOnlyRedraw) {
  ScreenRecorder seen(backend);
  runTown({functionKeyPress(1), functionKeyPress(2), functionKeyPress(4), "l", "N", "z"});
  // The first drawing plus one for each of the six keys.
  ASSERT_EQ(seen.size(), 7u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen.dump(i), seen.dump(0));
  EXPECT_EQ(game.hp, 50);
  EXPECT_EQ(game.inTown, 1);
}

TEST_F(TownScreenTest, HandOversAndLeaving) {
  struct Case {
    std::string key;
    Screen screen;
  } cases[] = {{"?", Screen::Help},      {"C", Screen::CharacterInfo},
               {"e", Screen::Equipment}, {"I", Screen::Inventory},
               {"u", Screen::Potion},    {functionKeyPress(3), Screen::ShopMenu}};
  for (const Case& c : cases) {
    HeadlessBackend script({c.key});
    Screen next = Screen::None;
    runGameCode([&] { next = townScreen(); });
    EXPECT_EQ(next, c.screen) << c.key;
    EXPECT_EQ(game.inTown, 1);
  }
  EXPECT_EQ(runTown({"Q"}), Screen::Zone);
  EXPECT_EQ(game.inTown, 0);
  EXPECT_EQ(game.posX, 12);
  EXPECT_EQ(game.posY, 6);
}

TEST_F(TownScreenTest, AMissingTownFileGivesAnEmptyBox) {
  // The constructor wrote this file, so it has to be removed before the screen loads it.
  std::filesystem::remove(scratch.path() / "zone/saltmar.twn");
  ScreenRecorder seen(backend);
  runTown({"w"});
  EXPECT_EQ(seen.row(0, 3, 24, 5), "\xC9\xCD 1\xCD");
  EXPECT_EQ(seen.row(0, 4, 24, 2), "\xBA\xBA");
  // Walking still works on a town without rows: one step up from 20.
  EXPECT_EQ(game.posY, 19);
}
