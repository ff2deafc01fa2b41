// Accounts, sessions (by the digest of their token) and the recordings index.
// Every query is a prepared statement kept for the life of the connection.
#include <sqlite3.h>

#include "serve/storage/storage.h"

namespace {

// Keeps the server's accounts, sessions and recordings in one SQLite file. open must succeed
// first: it connects, creates what the schema lacks and tidies up after the last run. From then on
// each query method takes its prepared statement from statement(), guards it with a StatementRun,
// binds its values, steps it and copies the result out before the guard resets it. The statements
// and the connection they belong to are shared by the query methods, and the destructor releases
// both.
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
)";

// A game the server did not see end (it was killed) keeps its recording,
// with -1 for the unknown status.
constexpr const char* tidyUp = R"(
  UPDATE recordings SET ended = started, status = -1 WHERE ended IS NULL;
  DELETE FROM sessions WHERE expires <= unixepoch();
)";

// Binds text parameters in order, starting at 1.
void bindTexts(sqlite3_stmt* statement, std::initializer_list<std::string_view> texts) {
  // SQLite counts parameters from 1 but result columns from 0. Callers bind their numbers after
  // the texts: in createSession digest and name take 1 and 2, so expires goes to 3.
  int index = 1;
  // The views need not outlive this call, because SQLITE_TRANSIENT makes SQLite take its own copy.
  for (std::string_view text : texts)
    sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// Copies the text, since SQLite's pointer ends with the next step or reset. A NULL column gives an
// empty string, and a value is read up to its first NUL.
std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Resets the statement when the scope ends, so it can run again.
struct StatementRun {
  // Borrowed from the connection's prepared statements: the guard resets it but does not finalize
  // it.
  sqlite3_stmt* statement;
  ~StatementRun() {
    sqlite3_reset(statement);
    // A reset alone keeps the old bindings, so they are cleared apart from it.
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

Database::~Database() {
  // Statements go before the connection: sqlite3_close refuses to close one that still has
  // unfinalized statements.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (db_) sqlite3_close(db_);
}

bool Database::open(const std::filesystem::path& file, std::string& error) {
  // A failed open usually still yields a handle, which holds the message and is closed by the
  // destructor. It is null only when SQLite could not allocate it.
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
    error = file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
    return false;
  }
  // Set before the setup runs, so that the setup too waits up to 2000 ms for another connection's
  // lock.
  sqlite3_busy_timeout(db_, 2000);
  char* message = nullptr;
  // Foreign keys are off by default and set per connection, so every open turns them on. The
  // tidying follows the schema because it needs the tables, and it marks each open recording as
  // ended: open must not run on a file whose games are still being recorded.
  const std::string setup =
      std::string("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;") + schema + tidyUp;
  if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = file.string() + ": " + (message ? message : "cannot set up");
    // SQLite allocated the message, so SQLite frees it.
    sqlite3_free(message);
    return false;
  }
  return true;
}

sqlite3_stmt* Database::statement(const char* sql) {
  auto& prepared = statements_[sql];
  // Prepared at the first use of this text. The reference into the map lets the new statement be
  // stored in place, and -1 reads the SQL up to its NUL.
  if (!prepared) sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
  return prepared;
}

// False has two meanings: a taken name leaves error as it was, while a failed statement fills it.
bool Database::createAccount(const std::string& name, const std::string& hash, std::string& error) {
  sqlite3_stmt* insert =
      statement("INSERT OR IGNORE INTO accounts(name, password_hash) VALUES(?1, ?2)");
  StatementRun run{insert};
  bindTexts(insert, {name, hash});
  if (sqlite3_step(insert) != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  // An ignored insert also ends in SQLITE_DONE, so the count of changed rows tells a new account
  // (1) from a taken name (0).
  return sqlite3_changes(db_) == 1;
}

std::optional<std::string> Database::passwordHash(const std::string& name) {
  sqlite3_stmt* select = statement("SELECT password_hash FROM accounts WHERE name = ?1");
  StatementRun run{select};
  bindTexts(select, {name});
  if (sqlite3_step(select) != SQLITE_ROW) return std::nullopt;
  return columnText(select, 0);
}

bool Database::setPasswordHash(const std::string& name, const std::string& hash) {
  sqlite3_stmt* update = statement("UPDATE accounts SET password_hash = ?2 WHERE name = ?1");
  StatementRun run{update};
  bindTexts(update, {name, hash});
  // An update that matches no account succeeds with 0 changes, so an unknown name gives false.
  return sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::vector<std::string> Database::accountNames() {
  sqlite3_stmt* select = statement("SELECT name FROM accounts ORDER BY name");
  StatementRun run{select};
  std::vector<std::string> names;
  while (sqlite3_step(select) == SQLITE_ROW) names.push_back(columnText(select, 0));
  return names;
}

void Database::createSession(const std::string& digest, const std::string& name,
                             std::int64_t expires) {
  sqlite3_stmt* insert =
      statement("INSERT OR REPLACE INTO sessions(token_digest, name, expires) VALUES(?1, ?2, ?3)");
  StatementRun run{insert};
  bindTexts(insert, {digest, name});
  sqlite3_bind_int64(insert, 3, expires);
  sqlite3_step(insert);
}

// A session with expires 1000 is found at 999 and no longer at 1000, the same bound by which open
// deletes old sessions.
std::optional<std::string> Database::sessionName(const std::string& digest, std::int64_t now) {
  sqlite3_stmt* select =
      statement("SELECT name FROM sessions WHERE token_digest = ?1 AND expires > ?2");
  StatementRun run{select};
  bindTexts(select, {digest});
  sqlite3_bind_int64(select, 2, now);
  if (sqlite3_step(select) != SQLITE_ROW) return std::nullopt;
  return columnText(select, 0);
}

void Database::deleteSession(const std::string& digest) {
  sqlite3_stmt* remove = statement("DELETE FROM sessions WHERE token_digest = ?1");
  StatementRun run{remove};
  bindTexts(remove, {digest});
  sqlite3_step(remove);
}

void Database::deleteSessions(const std::string& name) {
  sqlite3_stmt* remove = statement("DELETE FROM sessions WHERE name = ?1");
  StatementRun run{remove};
  bindTexts(remove, {name});
  sqlite3_step(remove);
}

// Leaves ended NULL, which marks the game as running until finishRecording. Returns 0 on failure.
std::int64_t Database::startRecording(const std::string& name, std::int64_t started) {
  sqlite3_stmt* insert = statement("INSERT INTO recordings(name, started) VALUES(?1, ?2)");
  StatementRun run{insert};
  bindTexts(insert, {name});
  sqlite3_bind_int64(insert, 2, started);
  if (sqlite3_step(insert) != SQLITE_DONE) return 0;
  // The id column is an INTEGER PRIMARY KEY, thus the rowid itself.
  return sqlite3_last_insert_rowid(db_);
}

void Database::finishRecording(std::int64_t id, std::int64_t ended, int status) {
  sqlite3_stmt* update = statement("UPDATE recordings SET ended = ?2, status = ?3 WHERE id = ?1");
  StatementRun run{update};
  sqlite3_bind_int64(update, 1, id);
  sqlite3_bind_int64(update, 2, ended);
  sqlite3_bind_int(update, 3, status);
  sqlite3_step(update);
}

// Newest first, by id. A game closed by open's tidying appears too, with ended equal to started
// and status -1.
std::vector<Recording> Database::finishedRecordings(const std::string& name) {
  sqlite3_stmt* select = statement(
      "SELECT id, started, ended, status FROM recordings WHERE name = ?1 AND ended IS NOT NULL "
      "ORDER BY id DESC");
  StatementRun run{select};
  bindTexts(select, {name});
  std::vector<Recording> recordings;
  while (sqlite3_step(select) == SQLITE_ROW)
    recordings.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                          sqlite3_column_int64(select, 2), sqlite3_column_int(select, 3)});
  return recordings;
}

// Name and id must both match, so another player's recording id gives false.
bool Database::hasFinishedRecording(const std::string& name, std::int64_t id) {
  sqlite3_stmt* select =
      statement("SELECT 1 FROM recordings WHERE name = ?1 AND id = ?2 AND ended IS NOT NULL");
  StatementRun run{select};
  bindTexts(select, {name});
  sqlite3_bind_int64(select, 2, id);
  return sqlite3_step(select) == SQLITE_ROW;
}
