#include "player/player_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class PlayerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("player-folder-" + std::to_string(getpid()));
    fs::remove_all(root_);
    data_ = root_ / "data";
    folder_ = root_ / "home" / "quenmarl";
    fs::create_directories(data_ / "zone");
    write(data_ / "kelvaran.lgo", "logo");
    write(data_ / "README.md", "docs");
    write(data_ / "zone" / "amberl.zon", "zone");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool prepare() {
    std::string error;
    const bool ok = preparePlayerFolder(folder_, data_, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  fs::path root_;
  fs::path data_;
  fs::path folder_;
};

TEST_F(PlayerFolderTest, FirstStartMakesAPrivateFolderWithLinksToTheData) {
  ASSERT_TRUE(prepare());
  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(folder_ / "SAVE"));
  EXPECT_TRUE(fs::is_directory(folder_ / "NET"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "kelvaran.lgo"));
  EXPECT_EQ(read(folder_ / "zone" / "amberl.zon"), "zone");
  EXPECT_FALSE(fs::exists(folder_ / "README.md"));
}

TEST_F(PlayerFolderTest, NewDataIsLinkedAgainAndThePlayersOwnFilesStay) {
  ASSERT_TRUE(prepare());
  write(folder_ / "SAVE" / "VELLMOR.DAT", "character");
  fs::remove(folder_ / "zone" / "amberl.zon");
  write(folder_ / "zone" / "amberl.zon", "edited");

  // Data moved to a new place, with one file more and one file fewer.
  const fs::path moved = root_ / "data2";
  fs::rename(data_, moved);
  data_ = moved;
  write(data_ / "zone" / "brask.zon", "new zone");
  fs::remove(data_ / "kelvaran.lgo");
  write(data_ / "logo.lgo", "new logo");
  ASSERT_TRUE(prepare());

  EXPECT_EQ(read(folder_ / "zone" / "amberl.zon"), "edited");
  EXPECT_EQ(read(folder_ / "zone" / "brask.zon"), "new zone");
  EXPECT_EQ(read(folder_ / "logo.lgo"), "new logo");
  EXPECT_EQ(read(folder_ / "SAVE" / "VELLMOR.DAT"), "character");
  EXPECT_EQ(fs::read_symlink(folder_ / "zone" / "brask.zon"),
            fs::canonical(data_) / "zone/brask.zon");
}

TEST_F(PlayerFolderTest, ASaveFolderInAnotherCaseIsTheOneUsed) {
  fs::create_directories(folder_ / "save");
  ASSERT_TRUE(prepare());
  EXPECT_FALSE(fs::exists(folder_ / "SAVE") && !fs::equivalent(folder_ / "SAVE", folder_ / "save"));
}

TEST_F(PlayerFolderTest, MissingDataIsReported) {
  std::string error;
  EXPECT_FALSE(preparePlayerFolder(folder_, root_ / "nowhere", error));
  EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

TEST(DefaultPlayerFolder, FollowsXdgDataHomeThenHome) {
  std::string error;
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(defaultPlayerFolder(error), fs::path("/x/data/quenmarl"));
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(defaultPlayerFolder(error), fs::path("/home/p/.local/share/quenmarl"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_TRUE(defaultPlayerFolder(error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
