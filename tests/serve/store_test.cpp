// One table of cases for the storage interface, run against each store:
// SQLite in a temporary folder and PostgreSQL in a throwaway cluster.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

#include "serve/games/games.h"
#include "serve/pg_cluster.h"
#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { sqlite, postgres };

// Gives each run a readable suffix; GoogleTest accepts only letters, digits and underscores here.
std::string kindName(const testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::sqlite ? "Sqlite" : "Postgres";
}

// Constant SQL on the store's database, beside the store itself.
void runSql(Kind kind, const std::string& where, const char* sql) {
  if (kind == Kind::postgres) {
    PgConnection connection;
    std::string error;
    ASSERT_TRUE(connection.connect(where, error)) << error;
    connection.execScript(sql);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(where.c_str(), &db), SQLITE_OK);
  // A failed EXPECT goes on to the next line, so the database is closed either way; an ASSERT
  // would return before that.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Each case starts on an empty database of the kind given as its parameter. where_ holds a file
// path for SQLite and a connection address for PostgreSQL, and storeMaker takes either. The folder
// is made for both, since the repair test keeps recording files in it.
class StoreTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("serve-store-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (GetParam() == Kind::postgres) {
      if (const auto missing = postgresMissing(); !missing.empty()) GTEST_SKIP() << missing;
      std::string error;
      where_ = freshPostgresDatabase(error);
      ASSERT_FALSE(where_.empty()) << error;
    } else {
      where_ = (folder_ / "accounts.sqlite").string();
    }
    store_ = open();
    ASSERT_TRUE(store_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Opens one more store on the same database, whether or not store_ is still open. A failure is
  // reported here with its reason and returned as null, so callers check the result before they
  // use it.
  std::unique_ptr<Store> open() {
    std::string error;
    auto store = storeMaker(where_)(error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  fs::path folder_;
  std::string where_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, AnAccountNameIsTakenOnceAndKeepsItsHash) {
  EXPECT_TRUE(store_->createAccount("bob", "hash1"));
  EXPECT_FALSE(store_->createAccount("bob", "hash2"));
  // The quote and the SQL after it must be kept as plain text: were they run as a statement, the
  // accounts table would be gone for the calls that follow.
  EXPECT_TRUE(store_->createAccount("bob'); DROP TABLE accounts;--", "hash3"));
  EXPECT_TRUE(store_->createAccount("alice", "hash4"));
  EXPECT_EQ(store_->passwordHash("bob"), "hash1");
  EXPECT_EQ(store_->passwordHash("nobody"), std::nullopt);
  // The names come back sorted, not in the order they were made: alice was added last and is
  // listed first.
  EXPECT_EQ(store_->accountNames(),
            (std::vector<std::string>{"alice", "bob", "bob'); DROP TABLE accounts;--"}));
  EXPECT_TRUE(store_->setPasswordHash("bob", "hash5"));
  EXPECT_FALSE(store_->setPasswordHash("nobody", "hash6"));
  EXPECT_EQ(store_->passwordHash("bob"), "hash5");
}

TEST_P(StoreTest, SessionsNameTheirAccountUntilTheyExpireOrEnd) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  ASSERT_TRUE(store_->createAccount("eve", "hash"));
  store_->createSession("digest1", "bob", 1000);
  store_->createSession("digest2", "bob", 5000);
  store_->createSession("digest3", "bob", 5000);
  store_->createSession("digest4", "eve", 5000);
  EXPECT_EQ(store_->sessionName("digest1", 999), "bob");
  // The expiry is the first second at which the session no longer counts: with 1000 it is good at
  // 999 and gone at 1000.
  EXPECT_EQ(store_->sessionName("digest1", 1000), std::nullopt);
  EXPECT_EQ(store_->sessionName("other", 0), std::nullopt);
  store_->deleteSession("digest2");
  // Asked at time 0, before any of the expiry times, so only the deletion can explain the missing
  // session.
  EXPECT_EQ(store_->sessionName("digest2", 0), std::nullopt);
  store_->deleteSessions("bob");
  EXPECT_EQ(store_->sessionName("digest3", 0), std::nullopt);
  EXPECT_EQ(store_->sessionName("digest4", 0), "eve") << "only the account's own";
}

// A write the database refuses throws: here a session and a recording for
// no account.
TEST_P(StoreTest, ARefusedWriteThrows) {
  EXPECT_THROW(store_->createSession("d", "nobody", 5000), StorageError);
  EXPECT_THROW(store_->startRecording("nobody", 1, "h1"), StorageError);
  EXPECT_EQ(store_->sessionName("d", 0), std::nullopt);
}

TEST_P(StoreTest, RecordingsAreListedOnceFinishedNewestFirst) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  ASSERT_TRUE(store_->createAccount("eve", "hash"));
  const auto first = store_->startRecording("bob", 100, "h1");
  const auto second = store_->startRecording("bob", 200, "h1");
  const auto running = store_->startRecording("bob", 300, "h1");
  const auto elsewhere = store_->startRecording("eve", 400, "h2");
  // Ids grow with each start, across accounts as well: eve's game gets a higher id than bob's
  // three.
  EXPECT_TRUE(first > 0 && second > first && running > second && elsewhere > running);
  store_->finishRecording(first, 150, 0);
  store_->finishRecording(second, 260, 129);
  const auto listed = store_->finishedRecordings("bob");
  // The game started at 300 has no end yet and is left out. Of the other two the later one comes
  // first, with a length of 260 - 200 = 60.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, second);
  EXPECT_EQ(listed[0].status, 129);
  EXPECT_EQ(listed[0].ended - listed[0].started, 60);
  EXPECT_EQ(listed[1].id, first);
  EXPECT_TRUE(store_->hasFinishedRecording("bob", first));
  EXPECT_FALSE(store_->hasFinishedRecording("bob", running));
  EXPECT_FALSE(store_->hasFinishedRecording("eve", first)) << "only the player's own";
  const auto open = store_->unfinishedRecordings("h1");
  ASSERT_EQ(open.size(), 1u) << "only this host's";
  EXPECT_EQ(open[0].id, running);
  EXPECT_EQ(open[0].name, "bob");
  EXPECT_EQ(open[0].started, 300);
}

TEST_P(StoreTest, EachPlayersHistoryHasTheLastEndAndTheDeaths) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  ASSERT_TRUE(store_->createAccount("eve", "hash"));
  ASSERT_TRUE(store_->createAccount("new", "hash"));
  const struct {
    const char* name;
    std::int64_t ended;
    const char* fate;  // none: the fate was never told
  } games[] = {{"bob", 150, "died"},
               {"bob", 300, "quit"},
               {"bob", 250, "died"},
               {"bob", 400, nullptr},
               {"eve", 500, "hungUp"}};
  // Bob's games are not in order of their end, so the last one played has to be found as the
  // largest end, 400. That game has no fate and still counts as played, while the deaths are the
  // two games told as "died".
  for (const auto& game : games) {
    const auto id = store_->startRecording(game.name, game.ended - 10, "h1");
    store_->finishRecording(id, game.ended, 0);
    if (game.fate) store_->recordFate(id, game.fate);
  }
  store_->startRecording("new", 600, "h1");  // still running
  auto histories = store_->playerHistories();
  // Sorted here so that the checks by index do not depend on the order in which the store returns
  // the players.
  std::sort(histories.begin(), histories.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // "new" has only a game that is still running, and so has no history yet.
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[0].name, "bob");
  EXPECT_EQ(histories[0].lastPlayed, 400);
  EXPECT_EQ(histories[0].deaths, 2);
  EXPECT_EQ(histories[1].name, "eve");
  EXPECT_EQ(histories[1].deaths, 0);
}

// Several writes in one transaction: all of them, or none when one fails.
TEST_P(StoreTest, ATransactionKeepsAllOrNone) {
  // The account is written without trouble and the session after it is refused. The exception has
  // to pass out through inTransaction and take the account back with it, which the lookup of
  // "half" then shows.
  EXPECT_THROW(store_->inTransaction([&] {
    store_->createAccount("half", "hash");
    store_->createSession("d", "nobody", 5000);  // no such account: refused
    return true;
  }),
               StorageError);
  EXPECT_EQ(store_->passwordHash("half"), std::nullopt);
  EXPECT_TRUE(store_->inTransaction([&] {
    store_->createAccount("whole", "hash");
    store_->createSession("d", "whole", 5000);
    return true;
  }));
  EXPECT_EQ(store_->sessionName("d", 0), "whole");
}

// Games left running when the server was killed: closed with the time of
// their file's last whole frame, as hung up.
TEST_P(StoreTest, RepairClosesRecordingsLeftRunningFromTheirFiles) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  const auto finished = store_->startRecording("bob", 50, "h1");
  store_->finishRecording(finished, 55, 0);
  const auto recorded = store_->startRecording("bob", 100, "h1");
  const auto truncated = store_->startRecording("bob", 100, "h1");
  const auto missing = store_->startRecording("bob", 300, "h1");
  const fs::path files = folder_ / "recordings";
  fs::create_directories(files / "bob");
  const auto at = [](int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  };
  // Both files hold whole frames at 100 and 160. The second file gets another at 170, which is cut
  // short further down.
  for (std::int64_t id : {recorded, truncated}) {
    // Lives for one pass of the loop, so the writer is gone before the file's size is read and the
    // file is cut.
    TtyrecWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(files / "bob" / (std::to_string(id) + ".ttyrec"), 1 << 20, error));
    writer.write(at(100), "start");
    writer.write(at(160), "the last screen");
    if (id == truncated) writer.write(at(170), "cut off");
  }
  const auto truncatedFile = files / "bob" / (std::to_string(truncated) + ".ttyrec");
  // Takes 2 of the 7 bytes of "cut off": the last frame keeps its header but is no longer whole,
  // so the end has to fall back to the frame at 160.
  fs::resize_file(truncatedFile, fs::file_size(truncatedFile) - 2);

  // Counts the recordings it closed: recorded, truncated and missing, but not the one already
  // finished.
  EXPECT_EQ(repairRecordings(*store_, "h1", files), 3);
  std::map<std::int64_t, Recording> byId;
  for (const auto& recording : store_->finishedRecordings("bob")) byId[recording.id] = recording;
  ASSERT_EQ(byId.size(), 4u);
  EXPECT_EQ(byId[finished].ended, 55) << "a finished game is left alone";
  EXPECT_EQ(byId[finished].status, 0);
  for (std::int64_t id : {recorded, truncated}) {
    // From the start at 100 to the last whole frame at 160, for the cut file as for the whole one.
    EXPECT_EQ(byId[id].ended - byId[id].started, 60) << id;
    EXPECT_EQ(byId[id].status, 129) << id;
  }
  // Without a file the end is set to the start, 300, so the recording is closed with a length of
  // zero.
  EXPECT_EQ(byId[missing].ended, 300) << "no file: no length";
  // The first run left nothing open, so a second one finds no work and can be made at each start.
  EXPECT_EQ(repairRecordings(*store_, "h1", files), 0);
}

TEST_P(StoreTest, TheNewestSaveIsKept) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  EXPECT_EQ(store_->latestSave("bob"), std::nullopt);
  const std::string lines = "line 1\r\nline 2 \"quoted\" 'and' \\ back\r\n";
  EXPECT_TRUE(store_->storeSave("bob", {lines, 100, "h1"}));
  // The result tells whether the save was stored: an older one is refused, and so is one with the
  // same second and the same bytes, even from another host.
  EXPECT_FALSE(store_->storeSave("bob", {"older", 99, "h2"}));
  EXPECT_FALSE(store_->storeSave("bob", {lines, 100, "h2"})) << "the same save again";
  auto kept = store_->latestSave("bob");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->bytes, lines);
  EXPECT_EQ(kept->saved, 100);
  // Still the first host: the refused saves changed neither the bytes nor where they came from.
  EXPECT_EQ(kept->host, "h1");
  EXPECT_TRUE(store_->storeSave("bob", {"newer", 101, "h2"}));
  EXPECT_EQ(store_->latestSave("bob")->host, "h2");
  // A missing account is an error and throws, unlike a save that is merely not newer, which
  // returns false.
  EXPECT_THROW(store_->storeSave("nobody", {lines, 1, "h1"}), StorageError);
}

// A save is the game's file: a name entered in cp437 and any byte from 0x80
// up come back byte for byte, and differ from the same save as UTF-8.
TEST_P(StoreTest, ASaveKeepsItsBytes) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  std::string high;
  // Counted in an int, because an unsigned char would wrap from 0xff to 0 and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xff; ++byte) high += static_cast<char>(byte);
  // The last line is a backslash followed by x41 as four plain characters. It looks like an escape
  // for one byte and must not be turned into one on the way in or out.
  const std::string cp437 = "\x8e\x84rw\x94n \x9a\xe1\xa4\r\n" + high + "\r\n\\x41\r\n";
  ASSERT_TRUE(store_->storeSave("bob", {cp437, 100, "h1"}));
  EXPECT_EQ(store_->latestSave("bob")->bytes, cp437);
  // An equal time alone does not refuse a save: the second is the same, but the bytes differ, so
  // this one replaces the other.
  EXPECT_TRUE(store_->storeSave("bob", {"\xc3\x84rw\xc3\xb6n", 100, "h2"}))
      << "the same second, other bytes";
  EXPECT_EQ(store_->latestSave("bob")->bytes, "\xc3\x84rw\xc3\xb6n");
}

// Saves kept as text before they were kept as bytes come through the
// schema's step unchanged.
TEST_P(StoreTest, ASaveKeptAsTextBecomesItsBytes) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  // Closed first, so that no connection of the store is open while its table is replaced
  // underneath it.
  store_.reset();
  // Puts back the table with a text column and sets the recorded version to 6, so that opening the
  // store again has to run the step that turns text into bytes. The doubled quotes are SQL's way
  // to write one quote within a string.
  runSql(GetParam(), where_, R"(
    DROP TABLE saves;
    CREATE TABLE saves (name TEXT PRIMARY KEY REFERENCES accounts(name), text TEXT NOT NULL,
                        saved BIGINT NOT NULL, host TEXT NOT NULL);
    INSERT INTO saves VALUES('bob', 'Ärwön ''x'' \x41', 100, 'h1');
    DELETE FROM schema_version;
    INSERT INTO schema_version VALUES(6);)");
  store_ = open();
  ASSERT_TRUE(store_);
  const auto kept = store_->latestSave("bob");
  ASSERT_TRUE(kept);
  // The letters come out as their UTF-8 bytes, and the backslash with x41 is still four
  // characters: a conversion that read escapes would have made it an "A".
  EXPECT_EQ(kept->bytes, "\xc3\x84rw\xc3\xb6n 'x' \\x41");
  EXPECT_EQ(kept->saved, 100);
  EXPECT_EQ(kept->host, "h1");
}

// What the import from a single host gives: each row once, recordings under
// their own ids, and later recordings after them.
TEST_P(StoreTest, ImportedRowsComeOnceAndKeepTheirIds) {
  EXPECT_TRUE(store_->importAccount({"bob", "$argon2id$kept", 1234}));
  // A second import of the same name is passed over and leaves the first hash in place, so an
  // import can be run again.
  EXPECT_FALSE(store_->importAccount({"bob", "other", 1}));
  EXPECT_EQ(store_->passwordHash("bob"), "$argon2id$kept");
  EXPECT_TRUE(store_->importRecording({7, 100, 160, 0}, "bob", "h1"));
  EXPECT_FALSE(store_->importRecording({7, 100, 160, 0}, "bob", "h1"));
  // An id already taken is passed over only when the row is the same; here the times differ, and
  // keeping quiet would lose a game.
  EXPECT_THROW(store_->importRecording({7, 500, 600, 0}, "bob", "h1"), StorageError)
      << "another game under the same id";
  EXPECT_TRUE(store_->hasFinishedRecording("bob", 7));
  // Imported rows bring their own ids, and a PostgreSQL sequence does not move for those by
  // itself. An id above 7 shows that the numbering was carried past the import.
  EXPECT_GT(store_->startRecording("bob", 700, "h1"), 7);
}

// The limits' counts: each key within its window, all of a call's counts
// or none, the latest taken back, expired events swept.
TEST_P(StoreTest, LimitCountsHoldEachKeyWithinItsWindow) {
  // Read as kind, key, window in seconds and the most events allowed within it: two a minute and
  // three a day for the same address.
  const LimitCount perMinute{"a minute", "10.0.0.1", 60, 2};
  const LimitCount perDay{"a day", "10.0.0.1", 86400, 3};
  EXPECT_TRUE(store_->countIfRoom({perMinute, perDay}, 1000));
  EXPECT_TRUE(store_->countIfRoom({perMinute, perDay}, 1001));
  // The minute already holds 1000 and 1001. The day still has room for one, but must not be
  // counted either, since the call as a whole is refused.
  EXPECT_FALSE(store_->countIfRoom({perMinute, perDay}, 1002)) << "the minute's is full";
  EXPECT_TRUE(store_->countIfRoom({{"a minute", "10.0.0.2", 60, 2}}, 1002)) << "another key";
  EXPECT_TRUE(store_->countIfRoom({{"a week", "10.0.0.1", 60, 2}}, 1002)) << "another kind";

  store_->withdrawCount("a minute", "10.0.0.1");
  // Taking back the minute's latest leaves 1000, so 1003 fits. The day then holds 1000, 1001 and
  // 1003, exactly its three; had the refused call at 1002 been counted there, this one would fail.
  EXPECT_TRUE(store_->countIfRoom({perMinute, perDay}, 1003)) << "one taken back";
  EXPECT_FALSE(store_->countIfRoom({perDay}, 1004)) << "the day's is full: nothing counted before";

  // The event at 1000 lasts until 1060 and the one at 1003 until 1063, the end not included: at
  // 1059 both count, at 1063 neither does.
  EXPECT_TRUE(store_->counted("a minute", "10.0.0.1", 1059));
  EXPECT_FALSE(store_->counted("a minute", "10.0.0.1", 1063)) << "expired";
  EXPECT_TRUE(store_->countIfRoom({perMinute}, 1063));
  EXPECT_TRUE(store_->countIfRoom({perMinute}, 1063));
  EXPECT_FALSE(store_->countIfRoom({perMinute}, 1063));
  // A time before every event: still counted only while its row is kept.
  EXPECT_FALSE(store_->counted("a minute", "10.0.0.2", 0)) << "swept once expired";
  // The day's events last 86400 s, so the sweep that removed the minute's left them in place.
  EXPECT_TRUE(store_->counted("a day", "10.0.0.1", 0));
  // Taking back a count that was never made does nothing and does not throw.
  store_->withdrawCount("nothing", "here");
}

// Hosts counting at once through their own connections never pass a limit
// together.
TEST_P(StoreTest, ConnectionsCountingAtOnceStopAtTheLimit) {
  constexpr int tries = 20;
  constexpr int limit = 15;
  std::vector<std::unique_ptr<Store>> stores;
  for (int i = 0; i < 3; ++i) stores.push_back(open());
  std::atomic<int> passed = 0;
  std::vector<std::thread> hosts;
  // Three threads make 60 tries for 15 places, all at the same second so that none expires. More
  // than 15 passed would mean that two connections saw the same free place; fewer, that one was
  // refused while there was room. Each thread borrows its store from the vector, which outlives
  // the joins.
  for (auto& store : stores)
    hosts.emplace_back([&passed, store = store.get()] {
      for (int i = 0; i < tries; ++i)
        if (store->countIfRoom({{"a minute", "10.0.0.1", 60, limit}}, 1000)) ++passed;
    });
  for (auto& host : hosts) host.join();
  EXPECT_EQ(passed, limit);
}

// Versioned schema: reopening keeps everything; a database newer than the
// program is refused with the reason.
TEST_P(StoreTest, ReopeningMigratesNothingTwiceAndANewerSchemaIsRefused) {
  ASSERT_TRUE(store_->createAccount("bob", "hash"));
  store_->createSession("old", "bob", 1);
  store_->createSession("new", "bob", INT64_MAX);
  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->passwordHash("bob"), "hash");
  EXPECT_EQ(reopened->sessionName("new", 2), "bob");
  // Asked at time 0, when a session that ends at 1 would still count: it is missing because
  // opening the store removed its row.
  EXPECT_EQ(reopened->sessionName("old", 0), std::nullopt) << "expired ones are swept";
  reopened.reset();
  store_.reset();

  // Added beside what the table already holds, and the newer version is the one that decides.
  runSql(GetParam(), where_, "INSERT INTO schema_version VALUES(999)");
  std::string error;
  EXPECT_FALSE(storeMaker(where_)(error));
  EXPECT_NE(error.find("version 999, newer than this quenmarl-serve knows"), std::string::npos)
      << error;
}

// Runs each case above once for each store; the PostgreSQL runs are skipped when it is not
// installed.
INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, testing::Values(Kind::sqlite, Kind::postgres),
                         kindName);

}  // namespace
