// What only the SQLite store does: its file in the home, kept from others,
// refused when it cannot be written or read, and a home from before the
// schema had versions taken up as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("serve-sqlite-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::unique_ptr<Store> open(const fs::path& file) {
    std::string error;
    auto store = openSqliteStore(file, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  fs::path folder_;
};

// The file and what SQLite makes beside it are the server's alone; one it
// may not write is refused at once and nothing is made beside it, so the
// server starts again once the file is mended.
TEST_F(SqliteStoreTest, TheFileIsTheOwnersAloneAndAReadOnlyOneIsRefused) {
  const fs::path file = folder_ / "accounts.sqlite";
  auto store = open(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->createAccount("bob", "hash"));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat status {};
    ASSERT_EQ(::stat((file.string() + suffix).c_str(), &status), 0) << suffix;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << suffix;
  }
  store.reset();
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files (the browser tests try it)";
  fs::permissions(file, fs::perms::owner_read);
  std::string error;
  EXPECT_FALSE(openSqliteStore(file, error));
  EXPECT_NE(error.find("accounts.sqlite: Permission denied"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder_ / "accounts.sqlite-shm"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(open(file));
}

TEST_F(SqliteStoreTest, ACorruptFileIsRefusedWithTheReason) {
  const fs::path file = folder_ / "corrupt.sqlite";
  std::ofstream(file) << std::string(8192, 'x');
  std::string error;
  EXPECT_FALSE(openSqliteStore(file, error));
  EXPECT_NE(error.find("corrupt.sqlite: file is not a database"), std::string::npos) << error;
}

// A home as the server kept it before: the same tables without a version.
TEST_F(SqliteStoreTest, AHomeFromBeforeVersionsIsMigratedInPlace) {
  const fs::path file = folder_ / "accounts.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, migrations().front().sqlite.c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO accounts(name, password_hash) VALUES('bob', 'hash');"
                         "INSERT INTO recordings(name, started) VALUES('bob', 10);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto store = open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->passwordHash("bob"), "hash");
  ASSERT_EQ(store->unfinishedRecordings("any").size(), 1u) << "a row from before hosts";
  EXPECT_TRUE(store->storeSave("bob", {"text", 1, "h1"}));
}

}  // namespace
