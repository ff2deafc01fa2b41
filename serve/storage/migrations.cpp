// The schema, step by step. A step is never changed once released: a new
// one is added at the end, in both dialects.
#include "serve/storage/storage.h"

namespace {

constexpr const char* sqliteAccounts = R"(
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

constexpr const char* postgresAccounts = R"(
  CREATE TABLE accounts (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    created BIGINT NOT NULL DEFAULT extract(epoch FROM now())::BIGINT);
  CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    name TEXT NOT NULL REFERENCES accounts(name),
    expires BIGINT NOT NULL);
  CREATE INDEX sessions_by_name ON sessions(name);
  CREATE TABLE recordings (
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL REFERENCES accounts(name),
    started BIGINT NOT NULL,
    ended BIGINT,
    status INTEGER);
  CREATE INDEX recordings_by_name ON recordings(name, id);
)";

// Several hosts: where each recording lies, the characters' saves (the
// game's file as text, the newest kept) and the games running on each host.
// SQLite takes BIGINT as its INTEGER.
constexpr const char* hostTables = R"(
  CREATE TABLE saves (
    name TEXT PRIMARY KEY REFERENCES accounts(name),
    text TEXT NOT NULL,
    saved BIGINT NOT NULL,
    host TEXT NOT NULL);
  CREATE TABLE live_games (
    name TEXT PRIMARY KEY REFERENCES accounts(name),
    host TEXT NOT NULL,
    level INTEGER NOT NULL DEFAULT 0,
    zone TEXT NOT NULL DEFAULT '',
    idle INTEGER NOT NULL DEFAULT 0,
    watchers INTEGER NOT NULL DEFAULT 0,
    started BIGINT NOT NULL,
    heartbeat BIGINT NOT NULL);
  CREATE INDEX live_games_by_host ON live_games(host);
)";

constexpr const char* sqliteHosts = R"(
  ALTER TABLE recordings ADD COLUMN host TEXT NOT NULL DEFAULT '';
  CREATE INDEX sessions_by_name ON sessions(name);
)";

constexpr const char* postgresHosts = R"(
  ALTER TABLE recordings ADD COLUMN host TEXT NOT NULL DEFAULT '';
  CREATE INDEX recordings_open_by_host ON recordings(host) WHERE ended IS NULL;
)";

// Several hosts behind one proxy: each host's public URL and its database
// session, whose advisory locks are its games', and the character's name in
// the lobby.
constexpr const char* hostsRegistry = R"(
  CREATE TABLE hosts (
    name TEXT PRIMARY KEY,
    public_url TEXT NOT NULL,
    backend_pid INTEGER NOT NULL,
    heartbeat BIGINT NOT NULL);
  ALTER TABLE live_games ADD COLUMN character TEXT NOT NULL DEFAULT '';
)";

// How each finished game ended ("died", "quit", ...), for the score table.
constexpr const char* recordingFates = R"(
  ALTER TABLE recordings ADD COLUMN fate TEXT;
)";

// The limits' counts, one row an event until it expires, so that every host
// counts against the same limits. Only the id's type differs.
constexpr const char* limitCounts = R"(
    kind TEXT NOT NULL,
    key TEXT NOT NULL,
    expires BIGINT NOT NULL);
  CREATE INDEX limit_counts_by_key ON limit_counts(kind, key, id);
  CREATE INDEX limit_counts_by_expiry ON limit_counts(expires);
)";

// Whose address each live game is, as a digest, so that every host counts
// the games of an address.
constexpr const char* liveGameAddresses = R"(
  ALTER TABLE live_games ADD COLUMN address TEXT NOT NULL DEFAULT '';
)";

// A save is the game's file, bytes that need not be UTF-8 (the name entry
// takes any byte), so it is kept as bytes. SQLite cannot change a column's
// type: the table is made again.
constexpr const char* sqliteSaveBytes = R"(
  CREATE TABLE saves_as_bytes (
    name TEXT PRIMARY KEY REFERENCES accounts(name),
    bytes BLOB NOT NULL,
    saved BIGINT NOT NULL,
    host TEXT NOT NULL);
  INSERT INTO saves_as_bytes SELECT name, CAST(text AS BLOB), saved, host FROM saves;
  DROP TABLE saves;
  ALTER TABLE saves_as_bytes RENAME TO saves;
)";

constexpr const char* postgresSaveBytes = R"(
  ALTER TABLE saves ALTER COLUMN text TYPE BYTEA
    USING convert_to(text, current_setting('server_encoding'));
  ALTER TABLE saves RENAME COLUMN text TO bytes;
)";

}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps = {
      {1, sqliteAccounts, postgresAccounts},
      {2, std::string(sqliteHosts) + hostTables, std::string(postgresHosts) + hostTables},
      {3, hostsRegistry, hostsRegistry},
      {4, recordingFates, recordingFates},
      {5, std::string("CREATE TABLE limit_counts (id INTEGER PRIMARY KEY,") + limitCounts,
       std::string("CREATE TABLE limit_counts (id BIGSERIAL PRIMARY KEY,") + limitCounts},
      {6, liveGameAddresses, liveGameAddresses},
      {7, sqliteSaveBytes, postgresSaveBytes},
  };
  return steps;
}

int latestSchemaVersion() { return migrations().back().version; }

std::string schemaVersionProblem(int version) {
  if (version <= latestSchemaVersion()) return "";
  return "the database's schema is version " + std::to_string(version) +
         ", newer than this quenmarl-serve knows (" + std::to_string(latestSchemaVersion()) +
         "): run the newer quenmarl-serve that made it";
}
