/*
 * Checks how a player's own folder is set up and guarded. preparePlayerFolder makes the folder
 * with its SAVE and NET folders and links the game data into it; lockPlayerFolder then keeps a
 * second process out through a lock file in the save folder. The lock tests therefore prepare the
 * folder first. Real processes, links and folders are used, all below a scratch folder.
 */
#include "player/player_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>

#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

class PlayerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_ / "zone");
    write(data_ / "kelvaran.lgo", "logo");
    write(data_ / "README.md", "docs");
    write(data_ / "zone" / "amberl.zon", "zone");
  }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // For the tests in which preparing must succeed; the reason is printed if it does not.
  bool prepare() {
    std::string error;
    const bool ok = preparePlayerFolder(folder_, data_, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  ScratchDir scratch;
  const fs::path root_ = scratch.path();
  // Not const, since one test moves the data and prepares again from the new place.
  fs::path data_ = root_ / "data";
  const fs::path folder_ = root_ / "home" / "quenmarl";
};

// The folder is open to its owner alone. Data files are reached through links, also inside zone,
// while the README is left out.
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
  // The link has to go first: writing through it would change the game's data instead of making
  // the player's own file.
  fs::remove(folder_ / "zone" / "amberl.zon");
  write(folder_ / "zone" / "amberl.zon", "edited");

  // Data moved to a new place, with one file more and one file fewer.
  const fs::path moved = root_ / "data2";
  // From here on the links made by the first call point to a place that no longer exists.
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
  // The link holds the full path of the data, so it does not depend on the folder the game is
  // started from.
  EXPECT_EQ(fs::read_symlink(folder_ / "zone" / "brask.zon"),
            fs::canonical(data_) / "zone/brask.zon");
}

// Where the file system ignores case, SAVE exists as another name for save, so only a separate
// second folder is a failure.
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

TEST_F(PlayerFolderTest, AFileWhereAFolderShouldBeIsNoFolder) {
  for (const fs::path& file : {folder_, folder_ / "SAVE"}) {
    SCOPED_TRACE(file.string());
    // Clears the file left by the round before, which would otherwise stand where the second round
    // needs a folder.
    fs::remove_all(folder_);
    fs::create_directories(file.parent_path());
    write(file, "a file");
    std::string error;
    EXPECT_FALSE(preparePlayerFolder(folder_, data_, error));
    EXPECT_EQ(error, file.string() + ": not a folder");
  }
}

// A relative XDG_DATA_HOME is ignored and HOME is used instead. With neither set the path is empty
// and the error says why.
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

class PlayerFolderLockTest : public PlayerFolderTest {
 protected:
  void SetUp() override {
    PlayerFolderTest::SetUp();
    ASSERT_TRUE(prepare());
  }
  // Also checks on each call that an error text comes with failed and with no other outcome: a
  // busy lock is an ordinary answer, reported through holder.
  LockOutcome lock(PlayerFolderLock& held, pid_t& holder) {
    std::string error;
    const LockOutcome outcome = lockPlayerFolder(folder_, held, holder, error);
    EXPECT_EQ(outcome == LockOutcome::failed, !error.empty()) << error;
    return outcome;
  }
};

TEST_F(PlayerFolderLockTest, ASecondLockIsRefusedWithTheHoldersIdUntilTheFirstLetsGo) {
  pid_t holder = -1;
  // On the heap, so that it can be destroyed in the middle of the test.
  auto first = std::make_unique<PlayerFolderLock>();
  ASSERT_EQ(lock(*first, holder), LockOutcome::taken);
  EXPECT_TRUE(first->held());
  EXPECT_EQ(playerFolderLockPath(folder_), folder_ / "SAVE" / "quenmarl.lock");

  // flock refuses a second open file even in the same process.
  PlayerFolderLock second;
  EXPECT_EQ(lock(second, holder), LockOutcome::busy);
  EXPECT_EQ(holder, getpid());
  EXPECT_FALSE(second.held());

  // Moved, the hold stays; destroyed, it is gone.
  PlayerFolderLock moved = std::move(*first);
  // Destroying the object that was moved from must not release the lock its successor now holds.
  first.reset();
  EXPECT_EQ(lock(second, holder), LockOutcome::busy);
  // Assigning an empty lock releases the one held until then.
  moved = PlayerFolderLock();
  EXPECT_EQ(lock(second, holder), LockOutcome::taken);
}

TEST_F(PlayerFolderLockTest, ALockLeftByAKilledProcessDoesNotBlock) {
  // The child reports through this pipe once it has tried the lock, so the parent does not test it
  // too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlayerFolderLock held;
    pid_t holder = 0;
    std::string error;
    const bool taken = lockPlayerFolder(folder_, held, holder, error) == LockOutcome::taken;
    const char byte = taken ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
    ::sleep(30);  // killed long before; bounded should the test fail first
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below ends if the child dies without
  // answering, instead of waiting for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 'y');

  PlayerFolderLock held;
  pid_t holder = 0;
  EXPECT_EQ(lock(held, holder), LockOutcome::busy);
  EXPECT_EQ(holder, child);
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, since its hold ends only when the system has closed its
  // files.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(lock(held, holder), LockOutcome::taken);
  // The lock file stays behind after the kill, and the new holder replaces the process id in it.
  EXPECT_EQ(read(folder_ / "SAVE" / "quenmarl.lock"), std::to_string(getpid()) + "\n");
}

TEST_F(PlayerFolderLockTest, TheLockLivesInTheSaveFolderTheGameUses) {
  fs::remove_all(folder_ / "SAVE");
  fs::create_directory(folder_ / "Save");
  PlayerFolderLock held;
  pid_t holder = 0;
  EXPECT_EQ(lock(held, holder), LockOutcome::taken);
  EXPECT_TRUE(fs::exists(folder_ / "Save" / "quenmarl.lock"));

  // A link planted as the lock file is not followed.
  held = PlayerFolderLock();
  // The lock was let go above, so the failure below can only come from the link.
  fs::remove(folder_ / "Save" / "quenmarl.lock");
  fs::create_symlink(root_ / "elsewhere", folder_ / "Save" / "quenmarl.lock");
  EXPECT_EQ(lock(held, holder), LockOutcome::failed);
  // The link's target did not exist, so it would be there now had the link been followed when
  // creating the lock file.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

}  // namespace
