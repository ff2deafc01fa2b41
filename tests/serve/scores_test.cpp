#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "game/game.h"
#include "serve/pages/pages.h"
#include "support/hostile_files.h"

namespace fs = std::filesystem;

namespace {

class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    players_ = fs::temp_directory_path() / ("serve-scores-" + std::to_string(getpid()));
    fs::remove_all(players_);
  }
  void TearDown() override {
    fs::remove_all(players_);
    resetGameState();
  }
  // A save written by the game's own writer, in the case the game uses.
  void save(const std::string& player, const std::string& name, int level, int race,
            int characterClass, int zone) {
    resetGameState();
    game.name = name;
    game.level = level;
    game.race = race;
    game.charClass = characterClass;
    game.zoneId = zone;
    fs::create_directories(players_ / player / "SAVE");
    std::ofstream(players_ / player / "SAVE" / "VELLMOR.DAT", std::ios::binary) << characterText();
    resetGameState();
  }
  fs::path players_;
};

TEST_F(ScoresTest, EverySavedCharacterHasARowHighestLevelFirst) {
  save("bob", "Ardan", 1, 0, 0, 1);
  save("eve", "Mira\x02", 7, 2, 3, 3);
  fs::create_directories(players_ / "newbie" / "SAVE");  // playing, nothing saved yet
  fs::create_directories(players_ / "odd");
  std::ofstream(players_ / "odd" / "save" / "vellmor.dat");  // no such folder: no file
  const auto rows =
      readScores({"bob", "eve", "newbie", "ghost", "odd"}, players_, QUENMARL_DATA_DIR);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].player, "eve");
  EXPECT_EQ(rows[0].character, "Mira\xe2\x98\xbb");
  EXPECT_EQ(rows[0].level, 7);
  EXPECT_EQ(rows[0].race, "Gralt");
  EXPECT_EQ(rows[0].characterClass, "Rusko");
  EXPECT_EQ(rows[0].zone, "Amberly Reach");
  EXPECT_EQ(rows[1].player, "bob");
  EXPECT_EQ(rows[1].zone, "The Saltmar");
}

TEST_F(ScoresTest, ValuesOutOfRangeAreBoundAsTheGameBindsThem) {
  save("bob", "Ardan", 2, 99, -5, 77);
  const auto rows = readScores({"bob"}, players_, QUENMARL_DATA_DIR);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].race, raceNames[0]);
  EXPECT_EQ(rows[0].characterClass, classNames[0]);
  EXPECT_EQ(rows[0].zone, "");
  EXPECT_EQ(game.name, "") << "the shared game state is left clean";
}

// A save in a player's folder that is a pipe, a device or a folder is skipped
// at once, not read (a pipe would hold the server up for good).
TEST_F(ScoresTest, ASaveThatIsNoRegularFileIsSkipped) {
  save("bob", "Ardan", 1, 0, 0, 1);
  HangGuard guard;
  for (const char* kind : hostileKinds) {
    ScratchDir scratch;
    placeHostileFile(scratch, kind, "eve/SAVE/VELLMOR.DAT");
    fs::copy(players_ / "bob", scratch.path() / "bob", fs::copy_options::recursive);
    const auto rows = readScores({"bob", "eve"}, scratch.path(), QUENMARL_DATA_DIR);
    ASSERT_EQ(rows.size(), 1u) << kind;
    EXPECT_EQ(rows[0].player, "bob") << kind;
  }
}

}  // namespace
