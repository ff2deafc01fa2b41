/*
 * Writes character files by hand into a scratch folder, lets obtainCharacter read them into the
 * global game state, and compares the fields; in the other direction it compares what
 * writeCharacterFile leaves on disk with characterText. Most loading tests start from one good
 * file and change a single line, so a wrong field points to that line. The later tests look at the
 * folder around the save: its case, leftovers from earlier saves, permissions, and what survives
 * when a save fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "support/harness.h"

class CharacterFileTest : public GameTest {
 protected:
  // Every value gets the ending, the last one too, since the written file also ends in CR LF.
  // Passing "\n" builds a file with bare line feeds.
  static std::string lines(const std::vector<std::string>& values, const char* end = "\r\n") {
    std::string text;
    for (const auto& value : values) text += value + end;
    return text;
  }
  // Replaces the whole save before reading it, so a test can call this in a loop with a different
  // file each round.
  void load(const std::string& text) {
    scratch.write("SAVE/VELLMOR.DAT", text);
    run([] { obtainCharacter(); });
  }
};

const std::vector<std::string> bobLines = {
    "Bob", "3", "5", "50", "50", "25", "25", "0",  "0", "1", "16", "16", "16", "16",
    "16",  "0", "0", "1",  "1",  "2",  "6",  "50", "0", "0", "40", "13", "1",  "1",
    "0",   "0", "0", "0",  "0",  "0",  "0",  "0",  "0", "0", "0",  "0",  "0",  "0"};

// Name, race and class are set before the defaults, which must leave them alone: they come out as
// Bob, 3 and 5 on the first three lines.
TEST_F(CharacterFileTest, WritesTheNewCharacterLineForLine) {
  game.name = "Bob";
  game.race = 3;
  game.charClass = 5;
  setNewCharacterDefaults();
  EXPECT_EQ(characterText(), lines(bobLines));
}

// The file has one line for the zone. It is written from zoneId but read into savedZone, while
// zoneId stays 0 after loading.
TEST_F(CharacterFileTest, ReadsBackEveryFieldWrittenWithTheZoneInSavedZone) {
  // Exactly 19 characters, the longest name the reader keeps.
  makeDefaultCharacter("Nineteen_characters");
  game.healthPotions = 12;
  game.networkId = 10;
  game.zoneId = 12;
  game.gold = 1234;
  game.experience = -7;
  game.inventory = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 3, 11};
  const std::string written = characterText();
  std::string error;
  ASSERT_TRUE(writeCharacterFile(error)) << error;
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT"), written);
  // Clears the state, so that the values compared below can only have come from the file.
  resetGameState();
  run([] { obtainCharacter(); });
  EXPECT_EQ(game.name, "Nineteen_characters");
  EXPECT_EQ(game.savedZone, 12);
  EXPECT_EQ(game.zoneId, 0);
  // characterText writes zoneId, so the zone has to be moved back before the two texts can match.
  game.zoneId = game.savedZone;
  EXPECT_EQ(characterText(), written);
}

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and a line without digits gives 0. Values beyond 32 bits stop at the nearest limit instead of
// wrapping: 2147483648 is one too many and becomes 2147483647. Gold serves as the probe because it
// may be negative and is not bound to a smaller range.
TEST_F(CharacterFileTest, NumberLinesConvertLikeTheReaderDoes) {
  struct Case {
    std::string line;
    std::int32_t value;
  } cases[] = {{"  42abc", 42},
               {"abc", 0},
               {"-5", -5},
               {"+17", 17},
               {"", 0},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN},
               {"2147483648", INT_MAX},
               {"-2147483648", INT_MIN}};
  for (const Case& c : cases) {
    std::vector<std::string> file = bobLines;
    file[21] = c.line;  // gold
    load(lines(file));
    EXPECT_EQ(game.gold, c.value) << '"' << c.line << '"';
  }
}

// Of the 25 letters the first 19 stay, A to S. The lines after the name are not read either: race
// is 0, not Bob's 3, and gold is 0, not 50. Level ends at 1 because the range check also runs on
// these zeros.
TEST_F(CharacterFileTest, LongFirstLineKeepsNineteenCharactersAndEmptiesTheRest) {
  std::vector<std::string> file = bobLines;
  file[0] = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  load(lines(file));
  EXPECT_EQ(game.name, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(game.race, 0);
  EXPECT_EQ(game.gold, 0);
  EXPECT_EQ(game.weaponItem, 0);
  EXPECT_EQ(game.level, 1);  // brought into range
}

TEST_F(CharacterFileTest, ShortFileGivesZerosForTheMissingLines) {
  std::vector<std::string> file(bobLines.begin(), bobLines.begin() + 20);
  file[1] = "9";
  load(lines(file, "\n"));
  EXPECT_EQ(game.race, 9);
  EXPECT_EQ(game.showName, 1);
  EXPECT_EQ(game.armorItem, 2);
  EXPECT_EQ(game.weaponItem, 0);
  EXPECT_EQ(game.gold, 0);
  EXPECT_EQ(game.savedZone, 0);
  EXPECT_EQ(game.inventory, (std::array<std::int32_t, 14>{}));
}

// Two kinds of repair: level and position move to the nearest limit, while race, class, pet and
// items fall back to 0. Armour and weapon have different ranges: 5 is kept as armour and 6 is not,
// and a weapon of 3 is dropped while 10 is kept. Values just inside a limit are listed as well, so
// a check that is too strict also fails.
TEST_F(CharacterFileTest, OutOfRangeValuesAreBoundAndValidOnesKept) {
  struct Case {
    int line;
    std::string text;
    std::int32_t GameState::*field;
    std::int32_t expected;
  } cases[] = {
      {10, "0", &GameState::level, 1},
      {10, "-4", &GameState::level, 1},
      {10, "7", &GameState::level, 7},
      {10, "9999999", &GameState::level, 2147483},
      {2, "10", &GameState::race, 0},
      {2, "9", &GameState::race, 9},
      {3, "-1", &GameState::charClass, 0},
      {18, "9", &GameState::pet, 0},
      {18, "-1", &GameState::pet, -1},
      {18, "8", &GameState::pet, 8},
      {20, "6", &GameState::armorItem, 0},
      {20, "5", &GameState::armorItem, 5},
      {21, "3", &GameState::weaponItem, 0},
      {21, "11", &GameState::weaponItem, 0},
      {21, "10", &GameState::weaponItem, 10},
      {22, "-50", &GameState::gold, -50},
      {28, "99", &GameState::savedZone, 99},
      {25, "0", &GameState::posX, 0},
      {25, "2147483647", &GameState::posX, 9999},
      {26, "-2147483648", &GameState::posY, -9999},
      {26, "9999", &GameState::posY, 9999},
  };
  for (const Case& c : cases) {
    std::vector<std::string> file = bobLines;
    // Cases count lines from 1 as in the file, the vector from 0.
    file[static_cast<std::size_t>(c.line - 1)] = c.text;
    load(lines(file));
    EXPECT_EQ(game.*c.field, c.expected) << "line " << c.line << " = " << c.text;
  }
  // Inventory slots are checked one by one: 12 and -1 are emptied, and 11, the highest item kept,
  // stays.
  std::vector<std::string> file = bobLines;
  file[28] = "12";
  file[29] = "-1";
  file[30] = "11";
  load(lines(file));
  EXPECT_EQ(game.inventory[0], 0);
  EXPECT_EQ(game.inventory[1], 0);
  EXPECT_EQ(game.inventory[2], 11);
}

// The file found in lower case must also be the one written. A second folder in upper case would
// leave two saves, with the old one still in place.
TEST_F(CharacterFileTest, FindsAFileStoredInAnyCase) {
  scratch.write("save/vellmor.dat", lines(bobLines));
  run([] { obtainCharacter(); });
  EXPECT_EQ(game.name, "Bob");
  game.gold = 77;
  std::string error;
  ASSERT_TRUE(writeCharacterFile(error));
  // The line ends on both sides make this match a whole line, not a 77 inside a longer number.
  EXPECT_NE(scratch.read("save/vellmor.dat").find("\r\n77\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "SAVE"));
}

// Return ends the name; the two keys after it are not part of it. Creating a character makes the
// folders but does not yet write a save.
TEST_F(CharacterFileTest, MissingFileMakesTheFoldersAndCreatesACharacter) {
  typeText("Ann\rhw");
  run([] { obtainCharacter(); });
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "SAVE"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "NET"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "SAVE/VELLMOR.DAT"));
  EXPECT_EQ(game.name, "Ann");
  EXPECT_EQ(game.zoneId, 1);
}

TEST_F(CharacterFileTest, AFailedSaveSaysWhyAndKeepsTheOldOne) {
  // A folder in the save's place makes the rename fail, even as root.
  std::filesystem::create_directories(scratch.path() / "SAVE/VELLMOR.DAT");
  scratch.write("SAVE/VELLMOR.DAT/inside", "kept");
  makeDefaultCharacter("Changed");
  std::string error;
  EXPECT_FALSE(writeCharacterFile(error));
  // The system's text for EISDIR, which rename gives when a plain file is to replace a folder.
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT/inside"), "kept");
  // The folder is the only entry, so the failed save has also removed its own temporary file.
  EXPECT_EQ(entryNames(scratch.path() / "SAVE"), std::vector<std::string>{"VELLMOR.DAT"});
}

// Whatever was left where a temporary file used to go (a link out of the
// folder, a folder, a pipe) neither redirects nor blocks the save.
TEST_F(CharacterFileTest, LeftoversInTheSaveFolderCannotRedirectOrBlockASave) {
  namespace fs = std::filesystem;
  // Stands in for a file outside the game's folder; a save that wrote through the link below would
  // change its text.
  scratch.write("outside.txt", "not the game's");
  scratch.write("SAVE/VELLMOR.DAT", lines(bobLines));
  fs::create_symlink(scratch.path() / "outside.txt", scratch.path() / "SAVE/VELLMOR.DAT.tmp");
  fs::create_directories(scratch.path() / "SAVE/VELLMOR.DAT.tmp.0");
  // Opening a pipe for writing waits for a reader, so a save that used this name would hang here.
  ASSERT_EQ(::mkfifo((scratch.path() / "SAVE/VELLMOR.DAT.tmp.1").c_str(), 0600), 0);
  makeDefaultCharacter("Changed");
  std::string error;
  ASSERT_TRUE(writeCharacterFile(error)) << error;
  EXPECT_EQ(scratch.read("outside.txt"), "not the game's");
  // symlink_status does not follow links, so this proves the save itself is a plain file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch.path() / "SAVE/VELLMOR.DAT")));
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT").substr(0, 9), "Changed\r\n");
  EXPECT_EQ(entryNames(scratch.path() / "SAVE"),
            (std::vector<std::string>{"VELLMOR.DAT", "VELLMOR.DAT.tmp", "VELLMOR.DAT.tmp.0",
                                      "VELLMOR.DAT.tmp.1"}));
}

// What a save killed mid-write leaves goes once the folder's lock is held;
// names the game never makes, and anything but a plain file, stay.
TEST_F(CharacterFileTest, SavesInTheMakingLeftBehindAreRemoved) {
  namespace fs = std::filesystem;
  scratch.write("outside.txt", "not the game's");
  // Only the first two names are removed: the save's name in either case, then eight lower-case
  // hex digits. The others are the save itself, a suffix too short, one too long, one in upper
  // case, and another file's name.
  for (const char* name :
       {"VELLMOR.DAT.tmp.0123abcd", "vellmor.dat.tmp.ffffffff", "VELLMOR.DAT", "VELLMOR.DAT.tmp.0",
        "VELLMOR.DAT.tmp.0123abcdx", "VELLMOR.DAT.tmp.0123ABCD", "OTHER.DAT.tmp.0123abcd"})
    scratch.write(std::string("SAVE/") + name, "left");
  // These three names have the right form, but a folder, a link and a pipe are not plain files and
  // so remain.
  fs::create_directory(scratch.path() / "SAVE/VELLMOR.DAT.tmp.11111111");
  fs::create_symlink(scratch.path() / "outside.txt",
                     scratch.path() / "SAVE/VELLMOR.DAT.tmp.22222222");
  ASSERT_EQ(::mkfifo((scratch.path() / "SAVE/VELLMOR.DAT.tmp.33333333").c_str(), 0600), 0);
  removeLeftoverSaveFiles();
  EXPECT_EQ(entryNames(scratch.path() / "SAVE"),
            (std::vector<std::string>{"OTHER.DAT.tmp.0123abcd", "VELLMOR.DAT", "VELLMOR.DAT.tmp.0",
                                      "VELLMOR.DAT.tmp.0123ABCD", "VELLMOR.DAT.tmp.0123abcdx",
                                      "VELLMOR.DAT.tmp.11111111", "VELLMOR.DAT.tmp.22222222",
                                      "VELLMOR.DAT.tmp.33333333"}));
  EXPECT_EQ(scratch.read("outside.txt"), "not the game's");
}

TEST_F(CharacterFileTest, ASaveKeepsThePermissionsOfTheOldOne) {
  namespace fs = std::filesystem;
  // Under this mask a file created with 0666 would end up as 0644, so the 0666 round passes only
  // if the mode is set regardless of the mask.
  const mode_t previousMask = ::umask(022);
  for (int mode : {0600, 0444, 0640, 0666}) {
    scratch.write("SAVE/VELLMOR.DAT", lines(bobLines));
    ASSERT_EQ(::chmod((scratch.path() / "SAVE/VELLMOR.DAT").c_str(), static_cast<mode_t>(mode)), 0);
    makeDefaultCharacter("Changed");
    std::string error;
    ASSERT_TRUE(writeCharacterFile(error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat((scratch.path() / "SAVE/VELLMOR.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode)) << std::oct << mode;
    // Each round needs a fresh file, as the 0444 one could not be opened for writing again. After
    // the last round it leaves no save, which the check below relies on.
    fs::remove(scratch.path() / "SAVE/VELLMOR.DAT");
  }
  std::string error;
  ASSERT_TRUE(writeCharacterFile(error)) << error;  // the first save of all
  struct stat info {};
  ASSERT_EQ(::stat((scratch.path() / "SAVE/VELLMOR.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::umask(previousMask);
}

TEST_F(CharacterFileTest, ASaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders; the test above covers the failure";
  scratch.write("SAVE/VELLMOR.DAT", lines(bobLines));
  // Without the write bit no entry can be created or renamed in the folder, yet the old save can
  // still be found and read.
  std::filesystem::permissions(scratch.path() / "SAVE", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
  makeDefaultCharacter("Changed");
  std::string error;
  EXPECT_FALSE(writeCharacterFile(error));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT"), lines(bobLines));
}
