/*
 * Tests readWholeFile directly, then through its two users, the save and the logo. The rules are
 * that only regular files are read, that a refused file leaves the caller's string alone, and that
 * reading stops at a fixed size. The later tests show what this means in play: an unusable save
 * leads to character creation, and an unusable logo to the error message.
 */
#include "game/text_file.h"

#include <filesystem>

#include "support/hostile_files.h"

namespace fs = std::filesystem;

// 1,048,576 bytes. This has to equal the bound used by readWholeFile, so change the two together.
constexpr std::size_t readLimit = std::size_t{1} << 20;

class TextFileTest : public GameTest {};

TEST_F(TextFileTest, OnlyRegularFilesAreReadAndNeverWaitedFor) {
  // A plain open of a fifo waits for a writer that never comes, so a mistake here would show as a
  // hang and not as a failed check.
  HangGuard guard;
  for (const char* kind : hostileKinds) {
    placeHostileFile(scratch, kind, std::string("hostile-") + kind);
    std::string content = "kept";
    EXPECT_FALSE(readWholeFile(std::string("hostile-") + kind, content)) << kind;
    EXPECT_EQ(content, "kept") << kind;
  }
  std::string content;
  EXPECT_FALSE(readWholeFile("missing", content));
  // The target is relative to the link's own folder and is created on the next line. Links to
  // regular files are followed.
  fs::create_symlink("plain", scratch.path() / "link");
  scratch.write("plain", "text\n");
  EXPECT_TRUE(readWholeFile("link", content));
  EXPECT_EQ(content, "text\n");
}

TEST_F(TextFileTest, AHugeFileIsReadOnlyUpToTheBound) {
  scratch.write("huge", "first line\n");
  // Growing the file appends zero bytes, so the text stays at the front and the size far exceeds
  // the bound.
  fs::resize_file(scratch.path() / "huge", 50'000'000);
  std::string content;
  ASSERT_TRUE(readWholeFile("huge", content));
  EXPECT_EQ(content.size(), readLimit);
  EXPECT_EQ(content.substr(0, 11), "first line\n");
  scratch.write("exact", std::string(readLimit, 'x'));
  ASSERT_TRUE(readWholeFile("exact", content));
  EXPECT_EQ(content.size(), readLimit);
}

// A save that is not a regular file reads as missing: a new character is
// made, and the next save replaces what stood there.
TEST_F(TextFileTest, ASaveThatIsNotARegularFileReadsAsMissing) {
  HangGuard guard;
  for (const char* kind : {"fifo", "zero"}) {
    resetGameState();
    placeHostileFile(scratch, kind, "SAVE/VELLMOR.DAT");
    // These keys are consumed by character creation; the name "Ann" proves that the save was
    // treated as missing.
    typeText("Ann\rhw");
    run([] { obtainCharacter(); });
    EXPECT_EQ(game.name, "Ann") << kind;
    std::string error;
    ASSERT_TRUE(writeCharacterFile(error)) << kind << ": " << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch.path() / "SAVE/VELLMOR.DAT")));
    EXPECT_EQ(scratch.read("SAVE/VELLMOR.DAT").substr(0, 5), "Ann\r\n");
  }
}

TEST_F(TextFileTest, AFiftyMegabyteSaveLoadsItsCharacter) {
  makeDefaultCharacter("Bob");
  game.gold = 4321;
  scratch.write("SAVE/VELLMOR.DAT", characterText() + std::string(1000, '\n'));
  // The character's lines sit at the very start, well inside the bound, so cutting off the rest
  // loses nothing.
  fs::resize_file(scratch.path() / "SAVE/VELLMOR.DAT", 50'000'000);
  resetGameState();
  run([] { obtainCharacter(); });
  EXPECT_EQ(game.name, "Bob");
  EXPECT_EQ(game.gold, 4321);
}

TEST_F(TextFileTest, ALogoThatIsNotARegularFileShowsTheOpeningError) {
  HangGuard guard;
  for (const char* kind : hostileKinds) {
    placeHostileFile(scratch, kind, "kelvaran.lgo");
    setColor(15);
    // Wipes the message of the previous kind, which would otherwise satisfy the check below.
    clearScreen();
    keys({"x"});
    run([] { loadLogo(); });
    EXPECT_EQ(trimmedRow(1), "***** Error Opening KELVARAN.LGO *****") << kind;
  }
}
