/*
 * Checks that fillNetFolder makes a player's NET folder hold exactly the given saves, one numbered
 * file each. The second test plants symbolic links where files will be written or removed, and
 * verifies that a file outside the player's folder stays unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

class NetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(root_);
    fs::create_directories(player_ / "NET");
    std::ofstream(outside_) << "the server's own";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string read(const fs::path& file) const {
    // Binary mode keeps \r\n as it is for the comparison.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_ = fs::temp_directory_path() / ("serve-net-" + std::to_string(getpid()));
  fs::path player_ = root_ / "ben";
  fs::path outside_ = root_ / "outside";
};

TEST_F(NetFolderTest, EachSaveGoesToItsSlotAndSlotsPastThemAreEmptied) {
  std::vector<std::string> saves;
  // Ten saves reach the first slot number with two digits of its own, 10.DAT after the padded
  // 01.DAT.
  for (int i = 1; i <= 10; ++i) saves.push_back("save " + std::to_string(i) + "\r\n");
  std::string error;
  ASSERT_TRUE(fillNetFolder(player_, saves, error)) << error;
  EXPECT_EQ(read(player_ / "NET" / "01.DAT"), "save 1\r\n");
  EXPECT_EQ(read(player_ / "NET" / "10.DAT"), "save 10\r\n");
  // Filling the same folder again with one save must remove 02.DAT to 10.DAT.
  ASSERT_TRUE(fillNetFolder(player_, {"only one"}, error)) << error;
  EXPECT_EQ(read(player_ / "NET" / "01.DAT"), "only one");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(player_ / "NET"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"01.DAT"}) << "no temporary file either";
}

TEST_F(NetFolderTest, NoLinkTheGameLeftIsFollowed) {
  // The three links stand at a slot to be filled, at a slot's temporary name, and at a slot past
  // the last save.
  fs::create_symlink(outside_, player_ / "NET" / "01.DAT");
  fs::create_symlink(outside_, player_ / "NET" / "02.DAT.new");
  fs::create_symlink(outside_, player_ / "NET" / "03.DAT");
  std::string error;
  ASSERT_TRUE(fillNetFolder(player_, {"first", "second"}, error)) << error;
  EXPECT_FALSE(fs::is_symlink(player_ / "NET" / "01.DAT"));
  EXPECT_EQ(read(player_ / "NET" / "01.DAT"), "first");
  EXPECT_EQ(read(player_ / "NET" / "02.DAT"), "second");
  // symlink_status looks at the link itself, so a link left behind would count even with its
  // target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(player_ / "NET" / "03.DAT")));
  EXPECT_EQ(read(outside_), "the server's own");

  // A NET folder that is a link to elsewhere is refused, and left alone.
  fs::remove_all(player_ / "NET");
  fs::create_directories(root_ / "elsewhere");
  fs::create_symlink(root_ / "elsewhere", player_ / "NET");
  EXPECT_FALSE(fillNetFolder(player_, {"first"}, error));
  EXPECT_NE(error.find("NET"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

}  // namespace
