// The store in PostgreSQL, shared by every host. Each call is one statement
// with its values as parameters; ids come from the database, so hosts never
// collide.
#include "serve/storage/storage.h"

namespace {

// The schema is migrated under this advisory lock (the two-number form, so
// it cannot meet a lock taken with one number), one host at a time.
constexpr const char* migrationLock = "SELECT pg_advisory_xact_lock(20819, 1)";

// Parameters travel as text, so integers are written out in decimal and PostgreSQL converts them
// to the column's type.
std::string number(std::int64_t value) { return std::to_string(value); }

// Sends each call over the one connection db_, so calls made between begin and commit belong to
// the same transaction. A failed statement throws StorageError; false or an empty optional means
// that the statement ran but found or changed nothing. Only open turns such errors into a message.
class PostgresStore final : public Store {
 public:
  bool open(const std::string& url, std::string& error) {
    if (!db_.connect(url, error)) return false;
    try {
      // Migrating comes first, since on a new database the sessions table does not exist before
      // it.
      migrate();
      db_.exec("DELETE FROM sessions WHERE expires <= extract(epoch FROM now())");
    } catch (const StorageError& failure) {
      error = failure.what();
      return false;
    }
    return true;
  }
  bool healthy() const override { return db_.healthy(); }
  void begin() override { db_.execScript("BEGIN"); }
  void commit() override { db_.execScript("COMMIT"); }
  void rollback() noexcept override {
    try {
      // This runs after failures and is noexcept, so an exception leaving it would end the
      // process. On a dead connection there is nothing to send.
      if (db_.healthy()) db_.execScript("ROLLBACK");
    } catch (const StorageError&) {
      // A lost connection takes its transaction with it.
    }
  }

  // The changed-row count is 1 for a new account and 0 when the name is taken.
  bool createAccount(const std::string& name, const std::string& hash) override {
    return db_.exec(
                  "INSERT INTO accounts(name, password_hash) VALUES($1, $2) ON CONFLICT DO NOTHING",
                  {name, hash})
               .changed() == 1;
  }
  std::optional<std::string> passwordHash(const std::string& name) override {
    return firstText(db_.exec("SELECT password_hash FROM accounts WHERE name = $1", {name}));
  }
  bool setPasswordHash(const std::string& name, const std::string& hash) override {
    return db_.exec("UPDATE accounts SET password_hash = $2 WHERE name = $1", {name, hash})
               .changed() == 1;
  }
  std::vector<std::string> accountNames() override {
    // The "C" collation sorts by bytes whatever the database's locale, as SQLite does by default.
    const PgResult result = db_.exec("SELECT name FROM accounts ORDER BY name COLLATE \"C\"");
    std::vector<std::string> names;
    for (int row = 0; row < result.rows(); ++row) names.push_back(result.text(row, 0));
    return names;
  }

  void createSession(const std::string& digest, const std::string& name,
                     std::int64_t expires) override {
    // A digest already stored gets the new name and expiry instead of an error.
    db_.exec(
        "INSERT INTO sessions(token_digest, name, expires) VALUES($1, $2, $3) ON CONFLICT "
        "(token_digest) DO UPDATE SET name = excluded.name, expires = excluded.expires",
        {digest, name, number(expires)});
  }
  std::optional<std::string> sessionName(const std::string& digest, std::int64_t now) override {
    return firstText(db_.exec("SELECT name FROM sessions WHERE token_digest = $1 AND expires > $2",
                              {digest, number(now)}));
  }
  void deleteSession(const std::string& digest) override {
    db_.exec("DELETE FROM sessions WHERE token_digest = $1", {digest});
  }
  void deleteSessions(const std::string& name) override {
    db_.exec("DELETE FROM sessions WHERE name = $1", {name});
  }

  std::int64_t startRecording(const std::string& name, std::int64_t started,
                              const std::string& host) override {
    // RETURNING hands back the new id in the same statement, as the first column of the only row.
    return db_
        .exec("INSERT INTO recordings(name, started, host) VALUES($1, $2, $3) RETURNING id",
              {name, number(started), host})
        .number(0, 0);
  }
  void finishRecording(std::int64_t id, std::int64_t ended, int status) override {
    db_.exec("UPDATE recordings SET ended = $2, status = $3 WHERE id = $1",
             {number(id), number(ended), number(status)});
  }
  void recordFate(std::int64_t id, const std::string& fate) override {
    db_.exec("UPDATE recordings SET fate = $2 WHERE id = $1", {number(id), fate});
  }
  std::vector<PlayerHistory> playerHistories() override {
    const PgResult result = db_.exec(playerHistoriesQuery);
    std::vector<PlayerHistory> histories;
    for (int row = 0; row < result.rows(); ++row)
      histories.push_back(
          {result.text(row, 0), result.number(row, 1), static_cast<int>(result.number(row, 2))});
    return histories;
  }
  std::vector<Recording> finishedRecordings(const std::string& name) override {
    const PgResult result = db_.exec(
        "SELECT id, started, ended, status FROM recordings WHERE name = $1 AND ended IS NOT NULL "
        "ORDER BY id DESC",
        {name});
    std::vector<Recording> recordings;
    for (int row = 0; row < result.rows(); ++row)
      recordings.push_back({result.number(row, 0), result.number(row, 1), result.number(row, 2),
                            static_cast<int>(result.number(row, 3))});
    return recordings;
  }
  bool hasFinishedRecording(const std::string& name, std::int64_t id) override {
    return db_.exec("SELECT 1 FROM recordings WHERE name = $1 AND id = $2 AND ended IS NOT NULL",
                    {name, number(id)})
               .rows() == 1;
  }
  // Limited to one host, as an open recording of another host may be a game still being played
  // there.
  std::vector<OpenRecording> unfinishedRecordings(const std::string& host) override {
    const PgResult result = db_.exec(
        "SELECT id, started, name FROM recordings WHERE ended IS NULL AND host = $1", {host});
    std::vector<OpenRecording> open;
    for (int row = 0; row < result.rows(); ++row)
      open.push_back({result.number(row, 0), result.number(row, 1), result.text(row, 2)});
    return open;
  }

  // True when the save was stored. With a stored time of 100, a save from 99 is refused, one from
  // 100 replaces it only if its bytes differ, and one from 101 replaces it even with equal bytes.
  // Comparing inside the statement keeps a late, older save from overwriting a newer one.
  bool storeSave(const std::string& name, const StoredSave& save) override {
    return db_.exec(
                  "INSERT INTO saves(name, bytes, saved, host) VALUES($1, $2, $3, $4) ON CONFLICT "
                  "(name) DO UPDATE SET bytes = excluded.bytes, saved = excluded.saved, host = "
                  "excluded.host WHERE excluded.saved > saves.saved OR (excluded.saved = "
                  "saves.saved AND excluded.bytes <> saves.bytes)",
                  {name, PgParam::bytes(save.bytes), number(save.saved), save.host})
               .changed() == 1;
  }
  std::optional<StoredSave> latestSave(const std::string& name) override {
    const PgResult result =
        db_.exec("SELECT bytes, saved, host FROM saves WHERE name = $1", {name});
    if (result.rows() == 0) return std::nullopt;
    return StoredSave{result.bytes(0, 0), result.number(0, 1), result.text(0, 2)};
  }

  // Adds one row for each count if all have room, otherwise none. The transaction is needed
  // because PostgreSQL allows LOCK TABLE only inside one and holds the lock until it ends.
  bool countIfRoom(const std::vector<LimitCount>& counts, std::int64_t now) override {
    return inTransaction([&] {
      // Hosts that count at once take turns, so none passes a full limit.
      db_.execScript("LOCK TABLE limit_counts IN SHARE ROW EXCLUSIVE MODE");
      // Expired rows go first, so the counts below need no test of the expiry.
      db_.exec("DELETE FROM limit_counts WHERE expires <= $1", {number(now)});
      // All limits are checked before a row is added, so a refusal leaves no partial counts. With
      // a limit of 3, two rows leave room for a third; at three, 3 >= 3 refuses.
      for (const LimitCount& count : counts)
        if (db_.exec("SELECT count(*) FROM limit_counts WHERE kind = $1 AND key = $2",
                     {count.kind, count.key})
                .number(0, 0) >= count.limit)
          return false;
      // With now 1000 and a window of 60 the row expires at 1060, and a call at 1060 deletes it.
      for (const LimitCount& count : counts)
        db_.exec("INSERT INTO limit_counts(kind, key, expires) VALUES($1, $2, $3)",
                 {count.kind, count.key, number(now + count.window)});
      return true;
    });
  }
  // Takes back one event, the newest by id, and leaves the key's other rows. Without a match the
  // inner query gives NULL and nothing is deleted.
  void withdrawCount(const std::string& kind, const std::string& key) override {
    db_.exec(
        "DELETE FROM limit_counts WHERE id = (SELECT id FROM limit_counts WHERE kind = $1 AND "
        "key = $2 ORDER BY id DESC LIMIT 1)",
        {kind, key});
  }
  // Deletes nothing itself, so it must pass over expired rows that still lie in the table.
  bool counted(const std::string& kind, const std::string& key, std::int64_t now) override {
    return db_.exec(
                  "SELECT 1 FROM limit_counts WHERE kind = $1 AND key = $2 AND expires > $3 LIMIT "
                  "1",
                  {kind, key, number(now)})
               .rows() == 1;
  }

  // Carries over the original creation time rather than the column's default. An account already
  // here is kept as it is and gives false.
  bool importAccount(const AccountRow& account) override {
    return db_.exec(
                  "INSERT INTO accounts(name, password_hash, created) VALUES($1, $2, $3) ON "
                  "CONFLICT DO NOTHING",
                  {account.name, account.hash, number(account.created)})
               .changed() == 1;
  }
  // Keeps the recording's own id, then moves the sequence to the largest id: after 57 the next new
  // game gets 58. The sequence is set even when the row was already there.
  bool importRecording(const Recording& recording, const std::string& name,
                       const std::string& host) override {
    const bool added =
        db_.exec(
               "INSERT INTO recordings(id, name, started, ended, status, host) VALUES($1, $2, $3, "
               "$4, $5, $6) ON CONFLICT (id) DO NOTHING",
               {number(recording.id), name, number(recording.started), number(recording.ended),
                number(recording.status), host})
            .changed() == 1;
    // Ids given here must not come again from the sequence.
    db_.exec(
        "SELECT setval(pg_get_serial_sequence('recordings', 'id'), greatest(max(id), 1)) FROM "
        "recordings");
    if (added) return true;
    // The id was taken. The same name and start mean that this recording was imported before,
    // which is only reported as false; anything else is a different game under the same id, and
    // throws.
    if (db_.exec("SELECT 1 FROM recordings WHERE id = $1 AND name = $2 AND started = $3",
                 {number(recording.id), name, number(recording.started)})
            .rows() != 1)
      throw StorageError("recording " + number(recording.id) + " is another game's here");
    return false;
  }

 private:
  // For queries of one text column: no row gives an empty optional.
  static std::optional<std::string> firstText(const PgResult& result) {
    if (result.rows() == 0) return std::nullopt;
    return result.text(0, 0);
  }

  // Brings the schema to the latest version in one transaction. PostgreSQL rolls back table
  // changes too, so a failed step leaves the old schema and version in place.
  void migrate() {
    db_.execScript("BEGIN");
    try {
      // Taken before the version is read, so a host that waited here sees what the one before it
      // committed. The lock ends with the transaction.
      db_.exec(migrationLock);
      db_.execScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      // An empty table has no maximum; coalesce makes that 0, so every step runs.
      const int version = static_cast<int>(
          db_.exec("SELECT coalesce(max(version), 0) FROM schema_version").number(0, 0));
      // A database made by a newer program is refused before a step runs or the version is
      // rewritten.
      if (auto problem = schemaVersionProblem(version); !problem.empty())
        throw StorageError(problem);
      // From version 5, only steps 6 and 7 run, in the order of the list.
      for (const Migration& step : migrations())
        if (step.version > version) db_.execScript(step.postgres.c_str());
      // Old rows are cleared so that the table holds one row, the current version.
      db_.execScript("DELETE FROM schema_version");
      db_.exec("INSERT INTO schema_version VALUES($1)", {number(latestSchemaVersion())});
      db_.execScript("COMMIT");
    } catch (const StorageError&) {
      // On a lost connection ROLLBACK would throw an error of its own and hide the first one,
      // which open reports.
      if (db_.healthy()) db_.execScript("ROLLBACK");
      throw;
    }
  }

  PgConnection db_;
};

}  // namespace

// Returns a store that is connected and migrated, or null with the reason in error; a store that
// failed to open is destroyed here, and its connection with it.
std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error) {
  auto store = std::make_unique<PostgresStore>();
  if (!store->open(url, error)) return nullptr;
  return store;
}
