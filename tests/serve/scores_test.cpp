/*
 * Follows the score list from save files on disk to the HTML page. The fixture's save() writes a
 * character through the game's global state into a player's folder, read() turns such folders into
 * ScoreRows, and ScoreTable merges and ranks them; the page test builds its rows by hand. Since
 * the game state is shared, save() resets it before and after its work and TearDown does so again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "game/game.h"
#include "serve/pages/pages.h"
#include "support/hostile_files.h"

namespace fs = std::filesystem;

namespace {

// The tests fill this by position, so the field order matters: {"A", 5, 100, 10} is level 5,
// experience 100 and gold 10, with zone 1 by default.
struct Character {
  std::string name;
  int level = 1;
  int experience = 0;
  int gold = 0;
  int zone = 1;
  int race = 0;
  int characterClass = 0;
};

class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; the removal clears what an
    // earlier run with the same id may have left.
    players_ = fs::temp_directory_path() / ("serve-scores-" + std::to_string(getpid()));
    fs::remove_all(players_);
  }
  void TearDown() override {
    fs::remove_all(players_);
    resetGameState();
  }
  // A save written by the game's own writer, in the case the game uses; its text.
  std::string save(const std::string& player, const Character& character) {
    // Starts from a clean state so that nothing from an earlier character gets into this save.
    resetGameState();
    game.name = character.name;
    game.level = character.level;
    game.experience = character.experience;
    game.gold = character.gold;
    game.race = character.race;
    game.charClass = character.characterClass;
    game.zoneId = character.zone;
    const std::string text = characterText();
    fs::create_directories(players_ / player / "SAVE");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // read() follows.
    std::ofstream(players_ / player / "SAVE" / "VELLMOR.DAT", std::ios::binary) << text;
    resetGameState();
    return text;
  }
  std::vector<ScoreRow> read(const std::vector<std::string>& players) const {
    return readScores(players, players_, zones_);
  }
  fs::path players_;
  const ZoneNames zones_ = readZoneNames(QUENMARL_DATA_DIR);
};

// Copies the names out in ranked order, so a test can compare the whole ranking at once.
std::vector<std::string> playersOf(const ScoreTable& table) {
  std::vector<std::string> players;
  for (const ScoreRow* row : table.ranked()) players.push_back(row->player);
  return players;
}

TEST_F(ScoresTest, EveryPlayerHasARowThoseWithoutASaveToo) {
  // Zone 3, race 2 and class 3 must come back as names. The byte 2 in the character's name must
  // come back as U+263B, its glyph in code page 437.
  const std::string text = save("eve", {"Mira\x02", 7, 900, 40, 3, 2, 3});
  fs::create_directories(players_ / "newbie" / "SAVE");  // playing, nothing saved yet
  fs::create_directories(players_ / "odd");
  std::ofstream(players_ / "odd" / "save" / "vellmor.dat");  // no such folder: no file
  const auto rows = read({"eve", "newbie", "ghost", "odd"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].hasCharacter);
  EXPECT_EQ(rows[0].character, "Mira\xe2\x98\xbb");
  EXPECT_EQ(rows[0].level, 7);
  EXPECT_EQ(rows[0].experience, 900);
  EXPECT_EQ(rows[0].gold, 40);
  EXPECT_EQ(rows[0].race, "Gralt");
  EXPECT_EQ(rows[0].characterClass, "Rusko");
  EXPECT_EQ(rows[0].zone, "Amberly Reach");
  EXPECT_EQ(rows[0].save, text) << "the save as the game wrote it";
  // Rows keep the order of the names asked for, so rows 1 to 3 are the players without a save.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_FALSE(rows[i].hasCharacter) << rows[i].player;
    EXPECT_EQ(rows[i].save, "");
  }
  EXPECT_EQ(game.name, "") << "the shared game state is left clean";
}

TEST_F(ScoresTest, ValuesOutOfRangeAreBoundAsTheGameBindsThem) {
  // Zone 77, race 99 and class -5: race and class fall back to entry 0 whether the value is too
  // high or negative, while an unknown zone gets an empty name.
  save("bob", {"Ardan", 2, 0, 0, 77, 99, -5});
  const auto rows = read({"bob"});
  EXPECT_EQ(rows[0].race, raceNames[0]);
  EXPECT_EQ(rows[0].characterClass, classNames[0]);
  EXPECT_EQ(rows[0].zone, "");
}

// A save in a player's folder that is a pipe, a device or a folder is skipped
// at once, not read (a pipe would hold the server up for good).
TEST_F(ScoresTest, ASaveThatIsNoRegularFileIsSkipped) {
  HangGuard guard;
  for (const char* kind : hostileKinds) {
    // A new folder for each kind, so one hostile file is not in the way of the next.
    ScratchDir scratch;
    placeHostileFile(scratch, kind, "eve/SAVE/VELLMOR.DAT");
    const auto rows = readScores({"eve"}, scratch.path(), zones_);
    EXPECT_FALSE(rows[0].hasCharacter) << kind;
  }
}

TEST_F(ScoresTest, TheTableRanksByExperienceThenLevelThenGoldThenName) {
  save("a", {"A", 5, 100, 10});
  save("b", {"B", 9, 50, 99});   // a higher level counts less than experience
  save("c", {"C", 6, 100, 10});  // same experience, higher level
  save("d", {"D", 5, 100, 20});  // same experience and level, more gold
  save("e", {"E", 5, 100, 10});  // all the same as a: by name
  ScoreTable table;
  // "none" is asked for first but ranks last, having no character. Four players share experience
  // 100: c leads on level 6, d on 20 gold, and a and e are left to the name; b's 50 puts it below
  // them despite level 9.
  table.fill(read({"none", "a", "b", "c", "d", "e"}));
  EXPECT_EQ(playersOf(table), (std::vector<std::string>{"c", "d", "a", "e", "b", "none"}));
}

TEST_F(ScoresTest, AGameThatEndsMovesItsPlayerAndADeathKeepsTheLastSave) {
  save("a", {"A", 3, 300});
  save("b", {"B", 2, 200});
  ScoreTable table;
  table.fill(read({"a", "b"}));
  save("b", {"B", 4, 400});
  // The arguments after the fresh row are whether the character died and the time of the end.
  // Experience 400 now beats a's 300, so b moves up.
  table.gameEnded("b", read({"b"})[0], false, 1000);
  EXPECT_EQ(playersOf(table), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(table.find("b")->lastPlayed, 1000);

  // A death writes nothing; what the save holds still counts, with the death.
  fs::remove_all(players_ / "b");
  // With the folder gone, read() gives a row without a character. The table must keep the 400 from
  // the row it already had and take over only the death and the time.
  table.gameEnded("b", read({"b"})[0], true, 2000);
  const ScoreRow* b = table.find("b");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->hasCharacter);
  EXPECT_EQ(b->experience, 400);
  EXPECT_EQ(b->deaths, 1);
  EXPECT_EQ(b->lastPlayed, 2000);
  table.gameEnded("b", read({"b"})[0], true, 3000);
  EXPECT_EQ(table.find("b")->deaths, 2);
}

TEST_F(ScoresTest, ChangesBeforeTheTableIsGatheredAreKept) {
  save("a", {"A", 3, 300});
  ScoreTable table;
  table.addPlayer("new");
  table.gameEnded("a", ScoreRow{}, true, 500);  // a death before any save was read
  EXPECT_FALSE(table.ready());
  // fill() has to merge, not replace: "new" is not among the rows it gets yet must stay, and a
  // takes experience 300 from its save while keeping the death counted earlier.
  table.fill(read({"a"}));
  ASSERT_TRUE(table.find("new"));
  EXPECT_EQ(table.find("a")->deaths, 1);
  EXPECT_EQ(table.find("a")->experience, 300);
  table.addPlayer("new");
  EXPECT_EQ(table.ranked().size(), 2u) << "a player has one row";
}

TEST_F(ScoresTest, TheLeadersSavesAreTheFirstTenWithACharacter) {
  std::vector<std::string> players = {"none"};
  std::vector<std::string> texts;
  // Experience falls from 1000 to 989, so rank order is the order of creation and texts[i] belongs
  // to the leader at position i.
  for (int i = 0; i < 12; ++i) {
    players.push_back("p" + std::to_string(i));
    texts.push_back(save(players.back(), {"P" + std::to_string(i), 1, 1000 - i}));
  }
  ScoreTable table;
  table.fill(read(players));
  const auto saves = table.leaderSaves(10);
  ASSERT_EQ(saves.size(), 10u);
  for (std::size_t i = 0; i < saves.size(); ++i) EXPECT_EQ(saves[i], texts[i]) << i;
  ScoreTable few;
  // With fewer characters than asked for, the list is just shorter; "none" adds no empty entry.
  few.fill(read({"none", "p3"}));
  EXPECT_EQ(few.leaderSaves(10), std::vector<std::string>{texts[3]});
}

TEST_F(ScoresTest, ThePageShowsRanksTheRuleAndEveryColumnAHundredRowsAPage) {
  // 250 rows at 100 a page make three pages, the last holding ranks 201 to 250.
  std::vector<ScoreRow> rows(250);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].player = "p" + std::to_string(i);
  rows[0].hasCharacter = true;
  rows[0].character = "Ardan";
  rows[0].level = 7;
  rows[0].experience = 900;
  rows[0].zone = "The Saltmar";
  // 86400 seconds is one day after the epoch, hence 1970-01-02 00:00 in the page.
  rows[0].lastPlayed = 86400;
  rows[0].deaths = 3;
  // These point into rows, which must not grow or move from here on.
  std::vector<const ScoreRow*> ranked;
  for (const ScoreRow& row : rows) ranked.push_back(&row);
  const std::string first = scoresPage(ranked, 0, true);
  EXPECT_NE(first.find("ranked by experience, then level, then gold"), std::string::npos);
  for (const char* heading : {"Rank", "Character", "Level", "Zone", "Last played", "Deaths"})
    EXPECT_NE(first.find(std::string("<th>") + heading + "</th>"), std::string::npos) << heading;
  EXPECT_NE(first.find("<td>Ardan</td>"), std::string::npos);
  EXPECT_NE(first.find("<td>1970-01-02 00:00 UTC</td><td>3</td>"), std::string::npos);
  EXPECT_NE(first.find("no character saved yet"), std::string::npos);
  // p99 has rank 100 and closes the first page; p100 would open the second.
  EXPECT_NE(first.find("<td>100</td><td><a href=\"/recordings/p99\">"), std::string::npos);
  EXPECT_EQ(first.find("p100<"), std::string::npos) << "the next page's";
  EXPECT_NE(first.find("Page 1 of 3"), std::string::npos);
  // Links count pages from 1, the function's argument from 0: page 0 is "Page 1" and links on to
  // page=2.
  EXPECT_NE(first.find("href=\"/scores?page=2\""), std::string::npos);
  const std::string last = scoresPage(ranked, 7, true);
  EXPECT_NE(last.find("Page 3 of 3"), std::string::npos) << "past the last: the last";
  EXPECT_NE(last.find("<td>250</td>"), std::string::npos);
  // The false says the table is not filled yet, so the page tells that instead of showing an empty
  // ranking.
  EXPECT_NE(scoresPage({}, 0, false).find("being gathered"), std::string::npos);
}

}  // namespace
