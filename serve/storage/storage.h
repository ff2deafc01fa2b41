// What the server keeps: accounts, sessions and the recordings index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A read or write the database refused (full disk, read-only or corrupt
// file, lost connection): the request fails and says so, nothing half-done.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// sqlite_store.cpp: accounts, sessions and the recordings index in SQLite. Every
// call but open throws StorageError when the database fails.
struct Recording {
  std::int64_t id = 0;
  std::int64_t started = 0;  // seconds since the epoch
  std::int64_t ended = 0;
  int status = 0;
};
// A recording whose game the server did not see end.
struct OpenRecording {
  std::int64_t id = 0;
  std::int64_t started = 0;
  std::string name;  // the player's
};

class SqliteStore {
 public:
  SqliteStore() = default;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;
  ~SqliteStore();
  // Created readable by its owner alone; refused when it cannot be written.
  bool open(const std::filesystem::path& file, std::string& error);

  // False when the name is taken.
  bool createAccount(const std::string& name, const std::string& hash);
  std::optional<std::string> passwordHash(const std::string& name);
  bool setPasswordHash(const std::string& name, const std::string& hash);  // false: no account
  std::vector<std::string> accountNames();

  void createSession(const std::string& digest, const std::string& name, std::int64_t expires);
  std::optional<std::string> sessionName(const std::string& digest, std::int64_t now);
  void deleteSession(const std::string& digest);
  void deleteSessions(const std::string& name);  // every one of the account's

  std::int64_t startRecording(const std::string& name, std::int64_t started);  // above 0
  void finishRecording(std::int64_t id, std::int64_t ended, int status);
  std::vector<Recording> finishedRecordings(const std::string& name);
  bool hasFinishedRecording(const std::string& name, std::int64_t id);
  // Games the server did not see end (it was killed).
  std::vector<OpenRecording> unfinishedRecordings();

 private:
  sqlite3_stmt* statement(const char* sql);
  [[noreturn]] void fail(const char* what);
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

// recording_repair.cpp: closes the recordings of games the server did not
// see end, with the time of their last frame and the status of a hang-up.
// Returns how many it closed.
int repairRecordings(SqliteStore& database, const std::filesystem::path& recordingsFolder);
