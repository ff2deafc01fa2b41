// What the server keeps: accounts, sessions and the recordings index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// database.cpp: accounts, sessions and the recordings index in SQLite.
struct Recording {
  std::int64_t id = 0;
  std::int64_t started = 0;  // seconds since the epoch
  std::int64_t ended = 0;
  int status = 0;
};

class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();
  bool open(const std::filesystem::path& file, std::string& error);

  // False when the name is taken (or the write failed: see error).
  bool createAccount(const std::string& name, const std::string& hash, std::string& error);
  std::optional<std::string> passwordHash(const std::string& name);
  bool setPasswordHash(const std::string& name, const std::string& hash);
  std::vector<std::string> accountNames();

  void createSession(const std::string& digest, const std::string& name, std::int64_t expires);
  std::optional<std::string> sessionName(const std::string& digest, std::int64_t now);
  void deleteSession(const std::string& digest);
  void deleteSessions(const std::string& name);  // every one of the account's

  std::int64_t startRecording(const std::string& name, std::int64_t started);
  void finishRecording(std::int64_t id, std::int64_t ended, int status);
  std::vector<Recording> finishedRecordings(const std::string& name);
  bool hasFinishedRecording(const std::string& name, std::int64_t id);

 private:
  sqlite3_stmt* statement(const char* sql);
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};
