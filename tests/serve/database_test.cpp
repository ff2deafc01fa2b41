/*
 * Exercises the server's database of accounts, sessions and game recordings on a real file in a
 * temporary folder. The fixture opens a fresh database for each test, and times are plain numbers
 * passed in by the caller, so expiry and order are checked without waiting. Sessions and
 * recordings refer to an account by name, which is why the tests create the account first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; a folder left by an earlier
    // process with the same id is removed first.
    folder_ = fs::temp_directory_path() / ("serve-db-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    open(database_);
  }
  // Runs before database_ is destroyed, so its file may still be open when it is unlinked, which
  // POSIX allows.
  void TearDown() override { fs::remove_all(folder_); }
  // A failed ASSERT leaves only this helper. In SetUp that still keeps the test body from running;
  // a call from a test body carries on after it.
  void open(Database& database) {
    std::string error;
    ASSERT_TRUE(database.open(folder_ / "accounts.sqlite", error)) << error;
  }
  fs::path folder_;
  Database database_;
};

TEST_F(DatabaseTest, AnAccountNameIsTakenOnceAndKeepsItsHash) {
  std::string error;
  EXPECT_TRUE(database_.createAccount("bob", "hash1", error));
  EXPECT_FALSE(database_.createAccount("bob", "hash2", error));
  // A taken name is told by false with an empty error, which sets it apart from a database
  // failure.
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(database_.createAccount("bob'); DROP TABLE accounts;--", "hash3", error));
  EXPECT_EQ(database_.passwordHash("bob"), "hash1");
  EXPECT_EQ(database_.passwordHash("nobody"), std::nullopt);
  EXPECT_EQ(database_.accountNames(),
            (std::vector<std::string>{"bob", "bob'); DROP TABLE accounts;--"}));
}

TEST_F(DatabaseTest, SessionsNameTheirAccountUntilTheyExpireOrEnd) {
  std::string error;
  ASSERT_TRUE(database_.createAccount("bob", "hash", error));
  database_.createSession("digest1", "bob", 1000);
  database_.createSession("digest2", "bob", 5000);
  // The expiry time itself is already too late: a session until 1000 holds at 999 and is gone at
  // 1000.
  EXPECT_EQ(database_.sessionName("digest1", 999), "bob");
  EXPECT_EQ(database_.sessionName("digest1", 1000), std::nullopt);
  EXPECT_EQ(database_.sessionName("other", 0), std::nullopt);
  database_.deleteSession("digest2");
  EXPECT_EQ(database_.sessionName("digest2", 0), std::nullopt);
  database_.createSession("digest3", "nobody", 5000);
  EXPECT_EQ(database_.sessionName("digest3", 0), std::nullopt) << "only for an account";
}

TEST_F(DatabaseTest, RecordingsAreListedOnceFinishedNewestFirst) {
  std::string error;
  ASSERT_TRUE(database_.createAccount("bob", "hash", error));
  ASSERT_TRUE(database_.createAccount("eve", "hash", error));
  const auto first = database_.startRecording("bob", 100);
  const auto second = database_.startRecording("bob", 200);
  const auto running = database_.startRecording("bob", 300);
  const auto other = database_.startRecording("eve", 400);
  // Ids rise across accounts, not per player.
  EXPECT_TRUE(first > 0 && second > first && running > second && other > running);
  database_.finishRecording(first, 150, 0);
  database_.finishRecording(second, 260, 129);
  const auto listed = database_.finishedRecordings("bob");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, second);
  EXPECT_EQ(listed[0].status, 129);
  EXPECT_EQ(listed[0].ended - listed[0].started, 60);
  EXPECT_EQ(listed[1].id, first);
  EXPECT_TRUE(database_.hasFinishedRecording("bob", first));
  EXPECT_FALSE(database_.hasFinishedRecording("bob", running));
  EXPECT_FALSE(database_.hasFinishedRecording("eve", first)) << "only the player's own";
}

TEST_F(DatabaseTest, ReopeningKeepsEverythingAndClosesGamesLeftRunning) {
  std::string error;
  ASSERT_TRUE(database_.createAccount("bob", "hash", error));
  const auto running = database_.startRecording("bob", 100);
  database_.createSession("old", "bob", 1);
  database_.createSession("new", "bob", INT64_MAX);
  // A second Database on the same file plays the restarted server. Opening it is what closes the
  // recording left running, with status -1 in place of an exit status.
  Database reopened;
  open(reopened);
  EXPECT_EQ(reopened.passwordHash("bob"), "hash");
  const auto listed = reopened.finishedRecordings("bob");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, running);
  EXPECT_EQ(listed[0].status, -1);
  EXPECT_EQ(reopened.sessionName("new", 2), "bob");
}

}  // namespace
