// Accounts, sessions (by the digest of their token) and the recordings index.
// Every query is a prepared statement kept for the life of the connection,
// and every step's result is checked: a failed write throws, never passes.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/storage/storage.h"

namespace {

constexpr const char* schema = R"(
  CREATE TABLE IF NOT EXISTS accounts (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    created INTEGER NOT NULL DEFAULT (unixepoch()));
  CREATE TABLE IF NOT EXISTS sessions (
    token_digest TEXT PRIMARY KEY,
    name TEXT NOT NULL REFERENCES accounts(name),
    expires INTEGER NOT NULL);
  CREATE TABLE IF NOT EXISTS recordings (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL REFERENCES accounts(name),
    started INTEGER NOT NULL,
    ended INTEGER,
    status INTEGER);
  CREATE INDEX IF NOT EXISTS recordings_by_name ON recordings(name, id);
  DELETE FROM sessions WHERE expires <= unixepoch();
)";

// Binds text parameters in order, starting at 1.
void bindTexts(sqlite3_stmt* statement, std::initializer_list<std::string_view> texts) {
  int index = 1;
  for (std::string_view text : texts)
    sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Resets the statement when the scope ends, so it can run again.
struct StatementRun {
  sqlite3_stmt* statement;
  ~StatementRun() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Made before SQLite opens it, readable by its owner alone: SQLite gives its
// -wal and -shm files the same mode. A file the server may not write is
// refused here, before SQLite makes a -shm beside it.
bool prepareFile(const std::filesystem::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = file.string() + ": " + std::strerror(errno) + " (the server must be able to write it)";
    return false;
  }
  struct stat status {};
  const bool ok = ::fstat(fd, &status) == 0 &&
                  ((status.st_mode & 077) == 0 || ::fchmod(fd, status.st_mode & 0700) == 0);
  if (!ok) error = file.string() + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

}  // namespace

SqliteStore::~SqliteStore() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (db_) sqlite3_close(db_);
}

bool SqliteStore::open(const std::filesystem::path& file, std::string& error) {
  if (!prepareFile(file, error)) return false;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK ||
      sqlite3_db_readonly(db_, "main") != 0) {
    error = file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  char* message = nullptr;
  const std::string setup =
      std::string("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;") + schema;
  if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = file.string() + ": " + (message ? message : "cannot set up");
    sqlite3_free(message);
    return false;
  }
  return true;
}

void SqliteStore::fail(const char* what) {
  throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* SqliteStore::statement(const char* sql) {
  auto& prepared = statements_[sql];
  if (!prepared &&
      sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
    fail("prepare");
  return prepared;
}

namespace {

// SQLITE_ROW or SQLITE_DONE; anything else is a failure.
int step(sqlite3_stmt* statement) {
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

std::int64_t SqliteStore::startRecording(const std::string& name, std::int64_t started) {
  sqlite3_stmt* insert = statement("INSERT INTO recordings(name, started) VALUES(?1, ?2)");
  StatementRun run{insert};
  bindTexts(insert, {name});
  sqlite3_bind_int64(insert, 2, started);
  step(insert);
  return sqlite3_last_insert_rowid(db_);
}

void SqliteStore::finishRecording(std::int64_t id, std::int64_t ended, int status) {
  sqlite3_stmt* update = statement("UPDATE recordings SET ended = ?2, status = ?3 WHERE id = ?1");
  StatementRun run{update};
  sqlite3_bind_int64(update, 1, id);
  sqlite3_bind_int64(update, 2, ended);
  sqlite3_bind_int(update, 3, status);
  step(update);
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
  sqlite3_stmt* select =
      statement("SELECT 1 FROM recordings WHERE name = ?1 AND id = ?2 AND ended IS NOT NULL");
  StatementRun run{select};
  bindTexts(select, {name});
  sqlite3_bind_int64(select, 2, id);
  return step(select) == SQLITE_ROW;
}

std::vector<OpenRecording> SqliteStore::unfinishedRecordings() {
  sqlite3_stmt* select = statement("SELECT id, started, name FROM recordings WHERE ended IS NULL");
  StatementRun run{select};
  std::vector<OpenRecording> open;
  while (step(select) == SQLITE_ROW)
    open.push_back(
        {sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1), columnText(select, 2)});
  return open;
}
