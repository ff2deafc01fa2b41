#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "serve/games/games.h"
#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("serve-db-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    open(database_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void open(SqliteStore& database, const fs::path& file = {}) {
    std::string error;
    ASSERT_TRUE(database.open(file.empty() ? folder_ / "accounts.sqlite" : file, error)) << error;
  }
  fs::path folder_;
  SqliteStore database_;
};

TEST_F(SqliteStoreTest, AnAccountNameIsTakenOnceAndKeepsItsHash) {
  EXPECT_TRUE(database_.createAccount("bob", "hash1"));
  EXPECT_FALSE(database_.createAccount("bob", "hash2"));
  EXPECT_TRUE(database_.createAccount("bob'); DROP TABLE accounts;--", "hash3"));
  EXPECT_EQ(database_.passwordHash("bob"), "hash1");
  EXPECT_EQ(database_.passwordHash("nobody"), std::nullopt);
  EXPECT_EQ(database_.accountNames(),
            (std::vector<std::string>{"bob", "bob'); DROP TABLE accounts;--"}));
}

TEST_F(SqliteStoreTest, SessionsNameTheirAccountUntilTheyExpireOrEnd) {
  ASSERT_TRUE(database_.createAccount("bob", "hash"));
  database_.createSession("digest1", "bob", 1000);
  database_.createSession("digest2", "bob", 5000);
  EXPECT_EQ(database_.sessionName("digest1", 999), "bob");
  EXPECT_EQ(database_.sessionName("digest1", 1000), std::nullopt);
  EXPECT_EQ(database_.sessionName("other", 0), std::nullopt);
  database_.deleteSession("digest2");
  EXPECT_EQ(database_.sessionName("digest2", 0), std::nullopt);
}

TEST_F(SqliteStoreTest, RecordingsAreListedOnceFinishedNewestFirst) {
  ASSERT_TRUE(database_.createAccount("bob", "hash"));
  ASSERT_TRUE(database_.createAccount("eve", "hash"));
  const auto first = database_.startRecording("bob", 100);
  const auto second = database_.startRecording("bob", 200);
  const auto running = database_.startRecording("bob", 300);
  const auto other = database_.startRecording("eve", 400);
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

TEST_F(SqliteStoreTest, ReopeningKeepsAccountsAndLiveSessions) {
  ASSERT_TRUE(database_.createAccount("bob", "hash"));
  database_.createSession("old", "bob", 1);
  database_.createSession("new", "bob", INT64_MAX);
  SqliteStore reopened;
  open(reopened);
  EXPECT_EQ(reopened.passwordHash("bob"), "hash");
  EXPECT_EQ(reopened.sessionName("new", 2), "bob");
  EXPECT_EQ(reopened.sessionName("old", 0), std::nullopt) << "expired ones are swept";
}

// Games left running when the server was killed: closed with the time of
// their file's last whole frame, as hung up.
TEST_F(SqliteStoreTest, RepairClosesRecordingsLeftRunningFromTheirFiles) {
  ASSERT_TRUE(database_.createAccount("bob", "hash"));
  const auto finished = database_.startRecording("bob", 50);
  database_.finishRecording(finished, 55, 0);
  const auto recorded = database_.startRecording("bob", 100);
  const auto truncated = database_.startRecording("bob", 100);
  const auto missing = database_.startRecording("bob", 300);
  const fs::path files = folder_ / "recordings";
  fs::create_directories(files / "bob");
  const auto at = [](int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  };
  for (auto id : {recorded, truncated}) {
    TtyrecWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(files / "bob" / (std::to_string(id) + ".ttyrec"), 1 << 20, error));
    writer.write(at(100), "start");
    writer.write(at(160), "the last screen");
    if (id == truncated) writer.write(at(170), "cut off");
  }
  const auto truncatedFile = files / "bob" / (std::to_string(truncated) + ".ttyrec");
  fs::resize_file(truncatedFile, fs::file_size(truncatedFile) - 2);

  EXPECT_EQ(repairRecordings(database_, files), 3);
  std::map<std::int64_t, Recording> byId;
  for (const auto& recording : database_.finishedRecordings("bob")) byId[recording.id] = recording;
  ASSERT_EQ(byId.size(), 4u);
  EXPECT_EQ(byId[finished].ended, 55) << "a finished game is left alone";
  EXPECT_EQ(byId[finished].status, 0);
  for (auto id : {recorded, truncated}) {
    EXPECT_EQ(byId[id].ended - byId[id].started, 60) << id;
    EXPECT_EQ(byId[id].status, 129) << id;
  }
  EXPECT_EQ(byId[missing].ended, 300) << "no file: no length";
  EXPECT_EQ(repairRecordings(database_, files), 0);
}

// The file and what SQLite makes beside it are the server's alone; one it
// may not write is refused at once and nothing is made beside it, so the
// server starts again once the file is mended.
TEST_F(SqliteStoreTest, TheFileIsTheOwnersAloneAndAReadOnlyOneIsRefused) {
  ASSERT_TRUE(database_.createAccount("bob", "hash"));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat status {};
    ASSERT_EQ(::stat((folder_ / (std::string("accounts.sqlite") + suffix)).c_str(), &status), 0)
        << suffix;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << suffix;
  }
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  const fs::path readOnly = folder_ / "read-only.sqlite";
  {
    SqliteStore made;
    open(made, readOnly);
  }
  fs::permissions(readOnly, fs::perms::owner_read);
  SqliteStore refused;
  std::string error;
  EXPECT_FALSE(refused.open(readOnly, error));
  EXPECT_NE(error.find("read-only.sqlite"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder_ / "read-only.sqlite-shm"));
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_write);
  SqliteStore mended;
  open(mended, readOnly);
}

TEST_F(SqliteStoreTest, ACorruptFileIsRefusedAndFailedStepsThrow) {
  const fs::path corrupt = folder_ / "corrupt.sqlite";
  std::ofstream(corrupt) << std::string(8192, 'x');
  SqliteStore refused;
  std::string error;
  EXPECT_FALSE(refused.open(corrupt, error));
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
  // A session for no account breaks the foreign key: the write fails, loudly.
  EXPECT_THROW(database_.createSession("d", "nobody", 5000), StorageError);
  EXPECT_THROW(database_.startRecording("nobody", 1), StorageError);
}

}  // namespace
