/*
 * Picks the database by text alone: a PostgreSQL URL scheme selects PostgreSQL, any other text
 * goes to SQLite, and an empty setting becomes accounts.sqlite in the home folder.
 */
#include "serve/core/core.h"
#include "serve/storage/storage.h"

bool isPostgresUrl(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

StoreMaker storeMaker(const std::string& where) {
  if (isPostgresUrl(where))
    return [where](std::string& error) { return openPostgresStore(where, error); };
  return [where](std::string& error) { return openSqliteStore(where, error); };
}

std::string databaseOf(const ServerOptions& options) {
  return options.database.empty() ? (options.home / "accounts.sqlite").string() : options.database;
}
