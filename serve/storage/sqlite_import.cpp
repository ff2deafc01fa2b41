// The one-way import of a single host's home into another store: accounts
// with their hashes as they are, each player's save and the recordings
// index (with the ids their files are named by). The home is only read.
// Every row is added only when missing, so a second run adds nothing.
#include <sqlite3.h>

#include <chrono>

#include "game/game.h"
#include "game/text_file.h"
#include "player/player_folder.h"
#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

// The rows of a constant query, column by column as text.
std::vector<std::vector<std::string>> readRows(sqlite3* db, const char* sql) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) != SQLITE_OK)
    throw StorageError(std::string("the home's database: ") + sqlite3_errmsg(db));
  std::vector<std::vector<std::string>> rows;
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(select)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int column = 0; column < sqlite3_column_count(select); ++column) {
      const auto* text = sqlite3_column_text(select, column);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(select);
  if (result != SQLITE_DONE)
    throw StorageError(std::string("the home's database: ") + sqlite3_errmsg(db));
  return rows;
}

std::int64_t numberOf(const std::string& text) { return std::stoll(text.empty() ? "0" : text); }

std::optional<StoredSave> saveIn(const fs::path& folder, const std::string& host) {
  const std::string path = findPathIgnoringCase(saveFolderOf(folder).string(), characterFileName);
  StoredSave save;
  if (path.empty() || !readWholeFile(path, save.bytes)) return std::nullopt;
  std::error_code code;
  const auto written = fs::last_write_time(path, code);
  if (code) return std::nullopt;
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  save.saved = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  save.host = host;
  return save;
}

struct Counts {
  int seen = 0;
  int added = 0;
  int refused = 0;
  std::string why;  // the first refusal's
};

std::string countLine(const char* what, const Counts& counts) {
  std::string line = std::string(what) + ": " + std::to_string(counts.added) + " new of " +
                     std::to_string(counts.seen);
  if (counts.refused)
    line += " (" + std::to_string(counts.refused) +
            " refused by the database, first: " + counts.why + ")";
  return line + "\n";
}

// A save the database will not take while it answers is counted and told;
// the rest goes on.
void importSave(Store& store, const std::string& name, const StoredSave& save, Counts& saves) {
  ++saves.seen;
  try {
    saves.added += store.storeSave(name, save);
  } catch (const StorageError& error) {
    if (!store.healthy()) throw;
    const std::string reason = error.what();
    if (saves.refused++ == 0) saves.why = name + ": " + reason.substr(0, reason.find('\n'));
  }
}

void importRows(sqlite3* db, const fs::path& home, Store& store, const std::string& host,
                std::string& report) {
  Counts accounts, saves, recordings;
  for (const auto& row : readRows(db, "SELECT name, password_hash, created FROM accounts")) {
    ++accounts.seen;
    accounts.added += store.importAccount({row[0], row[1], numberOf(row[2])});
    if (auto save = saveIn(home / "players" / row[0], host))
      importSave(store, row[0], *save, saves);
  }
  for (const auto& row :
       readRows(db, "SELECT id, name, started, ended, status FROM recordings ORDER BY id")) {
    ++recordings.seen;
    Recording recording{numberOf(row[0]), numberOf(row[2]), numberOf(row[3]),
                        static_cast<int>(numberOf(row[4]))};
    // A game the old host never saw end is closed as its own start would.
    if (row[3].empty())
      recording = repairedRecording({recording.id, recording.started, row[1]}, home / "recordings");
    recordings.added += store.importRecording(recording, row[1], host);
  }
  report = countLine("accounts", accounts) + countLine("saves", saves) +
           countLine("recordings", recordings);
}

}  // namespace

bool importSqliteHome(const fs::path& home, Store& store, const std::string& host,
                      std::string& report, std::string& error) {
  const fs::path file = home / "accounts.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    error = file.string() + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return false;
  }
  bool ok = true;
  try {
    importRows(db, home, store, host, report);
  } catch (const StorageError& failure) {
    error = file.string() + ": " + failure.what();
    ok = false;
  }
  sqlite3_close(db);
  return ok;
}
