/*
 * Checks how the save's place is worded for the player, first directly through
 * characterFileLocation under different values of HOME, then in the messages of
 * saveCharacterAndTell. HOME is read anew at each call, so the tests change it between calls in
 * one process.
 */
#include <filesystem>

#include "console/grid.h"
#include "support/harness.h"

namespace fs = std::filesystem;

class CharacterSaveTest : public GameTest {
 protected:
  CharacterSaveTest() { makeDefaultCharacter(); }
  // Resolved through any links, because the expected absolute name is the real one. It must be
  // declared before the member below, which is built from it.
  const fs::path here = fs::canonical(scratch.path());
  const std::string absolute = (here / "SAVE" / "VELLMOR.DAT").string();
};

// Inside the server HOME is the player's folder: the save is named from there
// on, so the server's own folders never show. Anywhere else it is absolute.
TEST_F(CharacterSaveTest, TheSaveIsNamedFromTheHomeFolderWhenItLiesBelowIt) {
  scratch.write("SAVE/VELLMOR.DAT", "");
  fs::create_directory_symlink(here, here / "link");
  // HOME is compared folder by folder after links and dots are resolved, so a name that merely
  // starts with the same letters does not count. The root and a relative HOME are not shortened
  // either.
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string shown;
  } cases[] = {
      {"the folder itself", here.string(), "~/SAVE/VELLMOR.DAT"},
      {"with a trailing slash", here.string() + "/", "~/SAVE/VELLMOR.DAT"},
      {"through a link", (here / "link").string(), "~/SAVE/VELLMOR.DAT"},
      {"a folder above", here.parent_path().string(),
       "~/" + here.filename().string() + "/SAVE/VELLMOR.DAT"},
      {"a name that only begins alike", here.string() + "x", absolute},
      {"with dots in it", (here / "SAVE").string() + "/..", "~/SAVE/VELLMOR.DAT"},
      {"elsewhere", "/nonexistent/home", absolute},
      {"the root", "/", absolute},
      {"relative", ".", absolute},
      {"unset", std::nullopt, absolute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(characterFileLocation(), c.shown);
  }
}

TEST_F(CharacterSaveTest, SuccessAndFailureNameTheSaveAlike) {
  for (const std::optional<std::string>& home :
       {std::optional(here.string()), std::optional<std::string>()}) {
    ScopedVariable variable("HOME", home);
    const std::string shown = home ? "~/SAVE/VELLMOR.DAT" : absolute;
    SCOPED_TRACE(shown);
    std::string error;
    ASSERT_TRUE(saveCharacterAndTell(error)) << error;
    EXPECT_EQ(consoleState().farewell, "The character was saved in " + shown);

    fs::remove(here / "SAVE" / "VELLMOR.DAT");
    // A folder that is not empty now has the save's name, so the save cannot replace it and fails.
    fs::create_directories(here / "SAVE" / "VELLMOR.DAT" / "inside");
    EXPECT_FALSE(saveCharacterAndTell(error));
    EXPECT_EQ(error, shown + ": Is a directory");
    EXPECT_EQ(consoleState().farewell,
              "The character was not saved: " + shown + ": Is a directory");
    fs::remove_all(here / "SAVE" / "VELLMOR.DAT");
  }
}
