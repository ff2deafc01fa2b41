// The store in SQLite: one file in the home, for a single host. Every query
// is a prepared statement kept for the life of the connection, and every
// step's result is checked: a failed write throws, never passes.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "serve/storage/storage.h"

namespace {

// Binds text parameters in order, starting at 1.
void bindTexts(sqlite3_stmt* statement, std::initializer_list<std::string_view> texts) {
  int index = 1;
  // Text parameters take the lowest numbers, so a query that mixes kinds numbers its integers
  // after them: startRecording's host is ?2 although it stands last in VALUES. SQLITE_TRANSIENT
  // makes SQLite copy the bytes, so the caller's strings need not outlive this call.
  for (std::string_view text : texts)
    sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// For a save's bytes: the length comes from SQLite, so zero bytes inside survive. A NULL or
// zero-length blob comes back as a null pointer and gives an empty string.
std::string columnBytes(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  return bytes ? std::string(bytes, size) : std::string();
}

// Copied at once, because SQLite's pointer holds only until the statement is stepped or reset.
// NULL reads as an empty string, and the text ends at its first zero byte.
std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Resets the statement when the scope ends, so it can run again.
struct StatementRun {
  sqlite3_stmt* statement;
  ~StatementRun() {
    // The reset also ends the read of a SELECT that stopped at its first row, which would
    // otherwise stay open. It keeps the bound values, so they are cleared separately. Its result
    // repeats the last step's failure, which step() has thrown already.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Made before SQLite opens it, readable by its owner alone: SQLite gives its
// -wal and -shm files the same mode. A file the server may not write is
// refused here, before SQLite makes a -shm beside it.
bool prepareFile(const std::filesystem::path& file, std::string& error) {
  // The mode counts only for a file made here; an existing one goes on to the check below.
  // O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = file.string() + ": " + std::strerror(errno) + " (the server must be able to write it)";
    return false;
  }
  struct stat status {};
  // A file already private is left alone. Otherwise the owner's bits stay and the rest go: 0644
  // has 044 set for others, so it becomes 0600.
  const bool ok = ::fstat(fd, &status) == 0 &&
                  ((status.st_mode & 077) == 0 || ::fchmod(fd, status.st_mode & 0700) == 0);
  // Read before close(), which may change errno.
  if (!ok) error = file.string() + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

// Runs constant SQL; false with the reason when it fails.
bool run(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // SQLite allocates the message, so it is copied into `error` before it is freed. When there is
  // none, the connection's own last message serves, and freeing null does nothing.
  error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// Owns one connection and the statements prepared on it, hence no copies. open() must succeed
// before any other call. A method fetches its statement, guards it with StatementRun, binds and
// steps; the guard has to exist before the binding so that a throw also leaves the statement ready
// for its next use.
class SqliteStore final : public Store {
 public:
  SqliteStore() = default;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;
  ~SqliteStore() override;
  bool open(const std::filesystem::path& file, std::string& error);
  // IMMEDIATE takes the write lock at the start. A transaction that reads first and writes later,
  // as countIfRoom does, then cannot lose the lock to another writer in between.
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  // Does not go through exec, whose throw would end the program in a noexcept function. The result
  // is ignored because SQLite may have rolled back by itself after some errors, and then there is
  // no transaction left to end.
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  bool createAccount(const std::string& name, const std::string& hash) override;
  std::optional<std::string> passwordHash(const std::string& name) override;
  bool setPasswordHash(const std::string& name, const std::string& hash) override;
  std::vector<std::string> accountNames() override;
  void createSession(const std::string& digest, const std::string& name,
                     std::int64_t expires) override;
  std::optional<std::string> sessionName(const std::string& digest, std::int64_t now) override;
  void deleteSession(const std::string& digest) override;
  void deleteSessions(const std::string& name) override;
  std::int64_t startRecording(const std::string& name, std::int64_t started,
                              const std::string& host) override;
  void finishRecording(std::int64_t id, std::int64_t ended, int status) override;
  void recordFate(std::int64_t id, const std::string& fate) override;
  std::vector<PlayerHistory> playerHistories() override;
  std::vector<Recording> finishedRecordings(const std::string& name) override;
  bool hasFinishedRecording(const std::string& name, std::int64_t id) override;
  std::vector<OpenRecording> unfinishedRecordings(const std::string& host) override;
  bool storeSave(const std::string& name, const StoredSave& save) override;
  std::optional<StoredSave> latestSave(const std::string& name) override;
  bool countIfRoom(const std::vector<LimitCount>& counts, std::int64_t now) override;
  void withdrawCount(const std::string& kind, const std::string& key) override;
  bool counted(const std::string& kind, const std::string& key, std::int64_t now) override;
  bool importAccount(const AccountRow& account) override;
  bool importRecording(const Recording& recording, const std::string& name,
                       const std::string& host) override;

 private:
  bool migrate(std::string& error);
  sqlite3_stmt* statement(const char* sql);
  [[noreturn]] void fail(const char* what);
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  sqlite3* db_ = nullptr;
  // Keyed by the pointer, not the text: pass only string literals or other constants that live as
  // long as the program. A temporary's address could be used again for other SQL and fetch the
  // wrong statement.
  std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace

SqliteStore::~SqliteStore() {
  // Finalized before the close, since sqlite3_close refuses while prepared statements remain and
  // the connection would leak. A slot left null by a failed prepare is harmless here.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (db_) sqlite3_close(db_);
}

bool SqliteStore::open(const std::filesystem::path& file, std::string& error) {
  if (!prepareFile(file, error)) return false;
  // No SQLITE_OPEN_CREATE: prepareFile has made the file already, with its private mode.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
  // SQLite can open a file read-only even when asked for writing and still report success, so that
  // is checked too. After a failure db_ may still be set; the destructor closes it.
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK ||
      sqlite3_db_readonly(db_, "main") != 0) {
    error = file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
    return false;
  }
  // A lock held by another connection is waited for up to 2000 ms before a call fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  if (!run(db_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", error) || !migrate(error) ||
      !run(db_, "DELETE FROM sessions WHERE expires <= unixepoch()", error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// Everything from reading the version to recording the new one is one transaction under the write
// lock. Two processes that open the file together therefore migrate in turn, and the second reads
// the version the first committed.
bool SqliteStore::migrate(std::string& error) {
  if (!run(db_,
           "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
           error))
    return false;
  int version = 0;
  sqlite3_stmt* select = nullptr;
  // max() over an empty table is NULL, which coalesce turns into 0, so a new database runs every
  // step above 0.
  bool ok = sqlite3_prepare_v2(db_, "SELECT coalesce(max(version), 0) FROM schema_version", -1,
                               &select, nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW;
  if (ok) {
    version = sqlite3_column_int(select, 0);
    error = schemaVersionProblem(version);
    ok = error.empty();
  } else {
    error = std::string("the schema's version: ") + sqlite3_errmsg(db_);
  }
  // Closed before the steps run, because SQLite refuses to drop a table while a SELECT on the
  // connection is open. The error text above has been copied by now.
  sqlite3_finalize(select);
  // A database at version 2 skips steps 1 and 2 and runs 3 and later, in the list's order. The
  // first failure clears `ok`, which skips the rest and leads to the rollback.
  for (const Migration& step : migrations())
    if (ok && step.version > version) ok = run(db_, step.sqlite.c_str(), error);
  // The table is left with a single row. The COMMIT is part of the same script, so the new version
  // and the tables it describes land together or not at all.
  const std::string record = "DELETE FROM schema_version; INSERT INTO schema_version VALUES(" +
                             std::to_string(latestSchemaVersion()) + "); COMMIT";
  if (ok) ok = run(db_, record.c_str(), error);
  if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

void SqliteStore::fail(const char* what) {
  throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* SqliteStore::statement(const char* sql) {
  // A reference to the map's slot, so the prepare below fills it in place. A failed prepare leaves
  // it null, and the next call tries again.
  auto& prepared = statements_[sql];
  if (!prepared &&
      sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
    fail("prepare");
  return prepared;
}

namespace {

// SQLITE_ROW or SQLITE_DONE; anything else is a failure.
int step(sqlite3_stmt* statement) {
  // A lock still held after the busy timeout lands here as a failure too. The message is built
  // before the throw unwinds to StatementRun, whose reset comes later.
  const int result = sqlite3_step(statement);
  if (result != SQLITE_ROW && result != SQLITE_DONE)
    throw StorageError(std::string(sqlite3_sql(statement)) + ": " +
                       sqlite3_errmsg(sqlite3_db_handle(statement)));
  return result;
}

}  // namespace

bool SqliteStore::createAccount(const std::string& name, const std::string& hash) {
  sqlite3_stmt* insert =
      statement("INSERT OR IGNORE INTO accounts(name, password_hash) VALUES(?1, ?2)");
  StatementRun run{insert};
  bindTexts(insert, {name, hash});
  step(insert);
  // A taken name is ignored rather than an error, and leaves the count of changed rows at 0.
  // Insert and test are one statement, so two registrations of a name cannot both succeed.
  return sqlite3_changes(db_) == 1;
}

std::optional<std::string> SqliteStore::passwordHash(const std::string& name) {
  sqlite3_stmt* select = statement("SELECT password_hash FROM accounts WHERE name = ?1");
  StatementRun run{select};
  bindTexts(select, {name});
  if (step(select) != SQLITE_ROW) return std::nullopt;
  return columnText(select, 0);
}

bool SqliteStore::setPasswordHash(const std::string& name, const std::string& hash) {
  sqlite3_stmt* update = statement("UPDATE accounts SET password_hash = ?2 WHERE name = ?1");
  StatementRun run{update};
  bindTexts(update, {name, hash});
  step(update);
  // SQLite counts matched rows, even when the new hash equals the old one, so 0 means there is no
  // such account.
  return sqlite3_changes(db_) == 1;
}

std::vector<std::string> SqliteStore::accountNames() {
  sqlite3_stmt* select = statement("SELECT name FROM accounts ORDER BY name");
  StatementRun run{select};
  std::vector<std::string> names;
  while (step(select) == SQLITE_ROW) names.push_back(columnText(select, 0));
  return names;
}

void SqliteStore::createSession(const std::string& digest, const std::string& name,
                                std::int64_t expires) {
  sqlite3_stmt* insert =
      statement("INSERT OR REPLACE INTO sessions(token_digest, name, expires) VALUES(?1, ?2, ?3)");
  StatementRun run{insert};
  bindTexts(insert, {digest, name});
  sqlite3_bind_int64(insert, 3, expires);
  step(insert);
}

std::optional<std::string> SqliteStore::sessionName(const std::string& digest, std::int64_t now) {
  // A session that expires at 1000 is valid at 999 and gone at 1000, the same edge as the sweep in
  // open(). Between opens, expired rows may remain, so the query has to test the time itself.
  sqlite3_stmt* select =
      statement("SELECT name FROM sessions WHERE token_digest = ?1 AND expires > ?2");
  StatementRun run{select};
  bindTexts(select, {digest});
  sqlite3_bind_int64(select, 2, now);
  if (step(select) != SQLITE_ROW) return std::nullopt;
  return columnText(select, 0);
}

void SqliteStore::deleteSession(const std::string& digest) {
  sqlite3_stmt* remove = statement("DELETE FROM sessions WHERE token_digest = ?1");
  StatementRun run{remove};
  bindTexts(remove, {digest});
  step(remove);
}

void SqliteStore::deleteSessions(const std::string& name) {
  sqlite3_stmt* remove = statement("DELETE FROM sessions WHERE name = ?1");
  StatementRun run{remove};
  bindTexts(remove, {name});
  step(remove);
}

std::int64_t SqliteStore::startRecording(const std::string& name, std::int64_t started,
                                         const std::string& host) {
  sqlite3_stmt* insert =
      statement("INSERT INTO recordings(name, started, host) VALUES(?1, ?3, ?2)");
  StatementRun run{insert};
  bindTexts(insert, {name, host});
  sqlite3_bind_int64(insert, 3, started);
  step(insert);
  // The id belongs to this connection's last insert, so inserts through other connections cannot
  // change it.
  return sqlite3_last_insert_rowid(db_);
}

void SqliteStore::finishRecording(std::int64_t id, std::int64_t ended, int status) {
  // Setting `ended` is what moves a recording from unfinishedRecordings to the finished lists and
  // the histories. An id without a row changes nothing and does not throw.
  sqlite3_stmt* update = statement("UPDATE recordings SET ended = ?2, status = ?3 WHERE id = ?1");
  StatementRun run{update};
  sqlite3_bind_int64(update, 1, id);
  sqlite3_bind_int64(update, 2, ended);
  sqlite3_bind_int(update, 3, status);
  step(update);
}

void SqliteStore::recordFate(std::int64_t id, const std::string& fate) {
  sqlite3_stmt* update = statement("UPDATE recordings SET fate = ?2 WHERE id = ?1");
  StatementRun run{update};
  sqlite3_bind_int64(update, 1, id);
  sqlite3_bind_text(update, 2, fate.data(), static_cast<int>(fate.size()), SQLITE_TRANSIENT);
  step(update);
}

std::vector<PlayerHistory> SqliteStore::playerHistories() {
  sqlite3_stmt* select = statement(playerHistoriesQuery);
  StatementRun run{select};
  std::vector<PlayerHistory> histories;
  // The columns are read by position, so this order must follow playerHistoriesQuery: name, last
  // end, deaths.
  while (step(select) == SQLITE_ROW)
    histories.push_back(
        {columnText(select, 0), sqlite3_column_int64(select, 1), sqlite3_column_int(select, 2)});
  return histories;
}

std::vector<Recording> SqliteStore::finishedRecordings(const std::string& name) {
  sqlite3_stmt* select = statement(
      "SELECT id, started, ended, status FROM recordings WHERE name = ?1 AND ended IS NOT NULL "
      "ORDER BY id DESC");
  StatementRun run{select};
  bindTexts(select, {name});
  std::vector<Recording> recordings;
  while (step(select) == SQLITE_ROW)
    recordings.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                          sqlite3_column_int64(select, 2), sqlite3_column_int(select, 3)});
  return recordings;
}

bool SqliteStore::hasFinishedRecording(const std::string& name, std::int64_t id) {
  // The name is part of the test, so the id of another player's recording gives false.
  sqlite3_stmt* select =
      statement("SELECT 1 FROM recordings WHERE name = ?1 AND id = ?2 AND ended IS NOT NULL");
  StatementRun run{select};
  bindTexts(select, {name});
  sqlite3_bind_int64(select, 2, id);
  return step(select) == SQLITE_ROW;
}

// Those from before recordings named their host are this one's too.
std::vector<OpenRecording> SqliteStore::unfinishedRecordings(const std::string& host) {
  sqlite3_stmt* select = statement(
      "SELECT id, started, name FROM recordings WHERE ended IS NULL AND host IN (?1, '')");
  StatementRun run{select};
  bindTexts(select, {host});
  std::vector<OpenRecording> open;
  // All rows are gathered before returning, so repairRecordings can update the same table while it
  // goes through them without a SELECT still open on it.
  while (step(select) == SQLITE_ROW)
    open.push_back(
        {sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1), columnText(select, 2)});
  return open;
}

bool SqliteStore::storeSave(const std::string& name, const StoredSave& save) {
  // One statement compares and writes. With a save kept at 100, one from 90 is refused, one from
  // 110 replaces it, and one from 100 replaces it only if its bytes differ. Storing the same save
  // twice thus gives false the second time, which the import counts as not new.
  sqlite3_stmt* upsert = statement(
      "INSERT INTO saves(name, bytes, saved, host) VALUES(?1, ?3, ?4, ?2) ON CONFLICT(name) DO "
      "UPDATE SET bytes = excluded.bytes, saved = excluded.saved, host = excluded.host WHERE "
      "excluded.saved > saves.saved OR (excluded.saved = saves.saved AND excluded.bytes <> "
      "saves.bytes)");
  StatementRun run{upsert};
  bindTexts(upsert, {name, save.host});
  sqlite3_bind_blob64(upsert, 3, save.bytes.data(), save.bytes.size(), SQLITE_TRANSIENT);
  sqlite3_bind_int64(upsert, 4, save.saved);
  step(upsert);
  return sqlite3_changes(db_) == 1;
}

std::optional<StoredSave> SqliteStore::latestSave(const std::string& name) {
  sqlite3_stmt* select = statement("SELECT bytes, saved, host FROM saves WHERE name = ?1");
  StatementRun run{select};
  bindTexts(select, {name});
  if (step(select) != SQLITE_ROW) return std::nullopt;
  return StoredSave{columnBytes(select, 0), sqlite3_column_int64(select, 1), columnText(select, 2)};
}

bool SqliteStore::countIfRoom(const std::vector<LimitCount>& counts, std::int64_t now) {
  // Sweep, check every limit, then insert: no event is written until all the limits have passed. A
  // false return is not a throw, so the transaction commits and the sweep stays done.
  return inTransaction([&] {
    sqlite3_stmt* sweep = statement("DELETE FROM limit_counts WHERE expires <= ?1");
    {
      StatementRun run{sweep};
      sqlite3_bind_int64(sweep, 1, now);
      step(sweep);
    }
    sqlite3_stmt* select =
        statement("SELECT count(*) FROM limit_counts WHERE kind = ?1 AND key = ?2");
    for (const LimitCount& count : counts) {
      // Inside the loop, so the statement is reset for each count; SQLite refuses to bind to one
      // that has been stepped and not reset.
      StatementRun run{select};
      bindTexts(select, {count.kind, count.key});
      // With a limit of 3, two live events leave room for a third, and three refuse.
      if (step(select) == SQLITE_ROW && sqlite3_column_int64(select, 0) >= count.limit)
        return false;
    }
    sqlite3_stmt* insert =
        statement("INSERT INTO limit_counts(kind, key, expires) VALUES(?1, ?2, ?3)");
    for (const LimitCount& count : counts) {
      StatementRun run{insert};
      bindTexts(insert, {count.kind, count.key});
      // An event at 1000 with a window of 60 expires at 1060: it still counts at 1059, and a sweep
      // at 1060 removes it.
      sqlite3_bind_int64(insert, 3, now + count.window);
      step(insert);
    }
    return true;
  });
}

void SqliteStore::withdrawCount(const std::string& kind, const std::string& key) {
  // The subquery picks the row with the highest id, since SQLite takes ORDER BY and LIMIT on a
  // DELETE only when built with that option. Without a match nothing is removed.
  sqlite3_stmt* remove = statement(
      "DELETE FROM limit_counts WHERE id = (SELECT id FROM limit_counts WHERE kind = ?1 AND "
      "key = ?2 ORDER BY id DESC LIMIT 1)");
  StatementRun run{remove};
  bindTexts(remove, {kind, key});
  step(remove);
}

bool SqliteStore::counted(const std::string& kind, const std::string& key, std::int64_t now) {
  // Tests the expiry itself, because only countIfRoom sweeps and old rows may still be there.
  sqlite3_stmt* select =
      statement("SELECT 1 FROM limit_counts WHERE kind = ?1 AND key = ?2 AND expires > ?3 LIMIT 1");
  StatementRun run{select};
  bindTexts(select, {kind, key});
  sqlite3_bind_int64(select, 3, now);
  return step(select) == SQLITE_ROW;
}

bool SqliteStore::importAccount(const AccountRow& account) {
  // An account already here keeps its own hash and creation time; the imported ones are dropped.
  sqlite3_stmt* insert =
      statement("INSERT OR IGNORE INTO accounts(name, password_hash, created) VALUES(?1, ?2, ?3)");
  StatementRun run{insert};
  bindTexts(insert, {account.name, account.hash});
  sqlite3_bind_int64(insert, 3, account.created);
  step(insert);
  return sqlite3_changes(db_) == 1;
}

bool SqliteStore::importRecording(const Recording& recording, const std::string& name,
                                  const std::string& host) {
  sqlite3_stmt* insert = statement(
      "INSERT INTO recordings(id, name, started, ended, status, host) VALUES(?3, ?1, ?4, ?5, ?6, "
      "?2) ON CONFLICT(id) DO NOTHING");
  StatementRun run{insert};
  bindTexts(insert, {name, host});
  // Starts at 3, after the two texts. The values' order must match ?3 to ?6: id, started, ended,
  // status.
  for (int column = 3; const std::int64_t value : {recording.id, recording.started, recording.ended,
                                                   std::int64_t{recording.status}})
    sqlite3_bind_int64(insert, column++, value);
  step(insert);
  if (sqlite3_changes(db_) == 1) return true;
  // Nothing was inserted, so the id is taken. The same name and start mean an earlier run brought
  // this recording in; end and status are not compared. Anything else is a different game, and as
  // files are named by id the two cannot share it, so the import stops.
  sqlite3_stmt* same =
      statement("SELECT 1 FROM recordings WHERE id = ?2 AND name = ?1 AND started = ?3");
  StatementRun check{same};
  bindTexts(same, {name});
  sqlite3_bind_int64(same, 2, recording.id);
  sqlite3_bind_int64(same, 3, recording.started);
  if (step(same) != SQLITE_ROW)
    throw StorageError("recording " + std::to_string(recording.id) + " is another game's here");
  return false;
}

std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  // On failure the half-opened store is destroyed here, which closes its connection; the reason is
  // in `error`.
  if (!store->open(file, error)) return nullptr;
  return store;
}
