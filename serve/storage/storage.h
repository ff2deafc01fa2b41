// What the server keeps: accounts, sessions, the recordings index, the
// characters' saves, the limits' counts and the registry of live games, behind one interface
// with two stores: SQLite in the home (one host) and PostgreSQL (several).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// A read or write the database refused (full disk, read-only or corrupt
// file, lost connection): the request fails and says so, nothing half-done.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
// What a player's finished games tell the score table.
struct PlayerHistory {
  std::string name;
  std::int64_t lastPlayed = 0;  // when the last one ended, seconds since the epoch
  int deaths = 0;               // those that ended in the character's death
};
// A character's save file as the game wrote it.
struct StoredSave {
  std::string bytes;       // any bytes: the game's name entry takes any
  std::int64_t saved = 0;  // seconds since the epoch
  std::string host;        // where it was written
};
// An account as a single host's home holds it, for the import.
struct AccountRow {
  std::string name;
  std::string hash;
  std::int64_t created = 0;
};

// One of the limits' counts: the events of `key` under `kind` (such as an
// address's registrations) within the last `window` seconds.
struct LimitCount {
  std::string kind;
  std::string key;
  std::int64_t window = 0;
  int limit = 0;
};

// One connection to the store, used by one thread at a time. Every call
// throws StorageError when the database fails; a false or empty answer is a
// real answer.
class Store {
 public:
  virtual ~Store() = default;
  // False when the connection is lost and must be made again.
  virtual bool healthy() const { return true; }
  // Runs `work()` in one transaction (not nested): all its writes, or none
  // when it throws.
  template <typename Work>
  auto inTransaction(Work work) {
    begin();
    try {
      auto result = work();
      commit();
      return result;
    } catch (...) {
      rollback();
      throw;
    }
  }
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;  // after a failure; never throws

  virtual bool createAccount(const std::string& name, const std::string& hash) = 0;  // false: taken
  virtual std::optional<std::string> passwordHash(const std::string& name) = 0;
  virtual bool setPasswordHash(const std::string& name,
                               const std::string& hash) = 0;  // false: none
  virtual std::vector<std::string> accountNames() = 0;

  virtual void createSession(const std::string& digest, const std::string& name,
                             std::int64_t expires) = 0;
  virtual std::optional<std::string> sessionName(const std::string& digest, std::int64_t now) = 0;
  virtual void deleteSession(const std::string& digest) = 0;
  virtual void deleteSessions(const std::string& name) = 0;  // every one of the account's

  // The new recording's id, above 0.
  virtual std::int64_t startRecording(const std::string& name, std::int64_t started,
                                      const std::string& host) = 0;
  virtual void finishRecording(std::int64_t id, std::int64_t ended, int status) = 0;
  // How the recording's game ended ("died", "quit", ...).
  virtual void recordFate(std::int64_t id, const std::string& fate) = 0;
  // Every player with a finished game: when the last ended and how many died.
  virtual std::vector<PlayerHistory> playerHistories() = 0;
  virtual std::vector<Recording> finishedRecordings(const std::string& name) = 0;
  virtual bool hasFinishedRecording(const std::string& name, std::int64_t id) = 0;
  // This host's games that it did not see end (it was killed).
  virtual std::vector<OpenRecording> unfinishedRecordings(const std::string& host) = 0;

  // Keeps the save unless a newer one is kept already: false then.
  virtual bool storeSave(const std::string& name, const StoredSave& save) = 0;
  virtual std::optional<StoredSave> latestSave(const std::string& name) = 0;

  // The limits' counts, shared by every host of the store. Counts one more
  // event in each of `counts` when all are below their limits, else nothing
  // and false; expired events are swept first. In a transaction of its own
  // (not inside inTransaction), one host at a time.
  virtual bool countIfRoom(const std::vector<LimitCount>& counts, std::int64_t now) = 0;
  // Takes back the latest event of `key` under `kind`.
  virtual void withdrawCount(const std::string& kind, const std::string& key) = 0;
  // Whether `key` has an event under `kind` that has not expired.
  virtual bool counted(const std::string& kind, const std::string& key, std::int64_t now) = 0;

  // The import from a single host's home: each false when the row is there
  // already, so a second run changes nothing. A recording keeps its id (its
  // file is named by it); one whose id another recording holds throws.
  virtual bool importAccount(const AccountRow& account) = 0;
  virtual bool importRecording(const Recording& recording, const std::string& name,
                               const std::string& host) = 0;
};

// The schema's version this program knows; migrations.cpp has each step.
int latestSchemaVersion();
// Why a database at `version` cannot be used, or empty when it can.
std::string schemaVersionProblem(int version);

// sqlite_store.cpp: the file is made readable by its owner alone, and one the
// server may not write is refused before anything is made beside it.
std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, std::string& error);
// postgres_store.cpp: `url` as libpq takes it (postgresql://...).
std::unique_ptr<Store> openPostgresStore(const std::string& url, std::string& error);
bool isPostgresUrl(std::string_view text);

// store_choice.cpp: makes a store of the kind `where` names: a PostgreSQL
// URL, else a file; the server's is --database or accounts.sqlite in the home.
using StoreMaker = std::function<std::unique_ptr<Store>(std::string& error)>;
StoreMaker storeMaker(const std::string& where);
struct ServerOptions;
std::string databaseOf(const ServerOptions& options);

// recording_repair.cpp: closes this host's recordings of games the server
// did not see end, with the time of their last frame and the status of a
// hang-up. Returns how many it closed.
int repairRecordings(Store& store, const std::string& host,
                     const std::filesystem::path& recordingsFolder);
// The recording as the repair closes it.
Recording repairedRecording(const OpenRecording& open,
                            const std::filesystem::path& recordingsFolder);

// sqlite_import.cpp: copies a single host's accounts (hashes as they are),
// saves and recordings index into `store`; false with `error` when it could
// not. `report` gets one line per kind of row, with how many were new.
bool importSqliteHome(const std::filesystem::path& home, Store& store, const std::string& host,
                      std::string& report, std::string& error);

// migrations.cpp: the schema's steps, each in both dialects. A store applies
// those above its version at open, in one transaction, and refuses a
// database newer than this program.
struct Migration {
  int version;
  std::string sqlite;
  std::string postgres;
};
const std::vector<Migration>& migrations();
// What both stores ask for playerHistories, in the SQL both speak.
inline constexpr const char* playerHistoriesQuery =
    "SELECT name, MAX(ended), SUM(CASE WHEN fate = 'died' THEN 1 ELSE 0 END) FROM recordings "
    "WHERE ended IS NOT NULL GROUP BY name";

// pg_connection.cpp: one libpq connection, with parameterised statements
// only. The PostgreSQL store runs on these; a part that holds session-level
// advisory locks or LISTENs keeps its own.
struct pg_conn;
struct pg_result;
// A statement's parameter: text, or bytes sent as they are (for BYTEA).
struct PgParam {
  PgParam(std::string_view text) : value(text) {}
  PgParam(const std::string& text) : value(text) {}
  PgParam(const char* text) : value(text) {}
  static PgParam bytes(std::string_view raw) {
    PgParam param(raw);
    param.binary = true;
    return param;
  }
  std::string_view value;
  bool binary = false;
};
// A BYTEA column's value as the server gives it in text form, as bytes.
std::string byteaValue(const char* escaped);
class PgResult {
 public:
  explicit PgResult(pg_result* result) : result_(result) {}
  PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult();
  int rows() const;
  int changed() const;  // rows an INSERT, UPDATE or DELETE touched
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  std::string bytes(int row, int column) const;  // a BYTEA column
  std::int64_t number(int row, int column) const;
  pg_result* raw() const { return result_; }

 private:
  pg_result* result_;
};
class PgConnection {
 public:
  PgConnection() = default;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  ~PgConnection();
  // With timeouts, so a lost server fails calls within seconds.
  bool connect(const std::string& url, std::string& error);
  bool healthy() const;
  // Throws StorageError unless the statement succeeds.
  PgResult exec(const char* sql, std::initializer_list<PgParam> parameters = {});
  // Constant SQL of several statements (a migration), no parameters.
  void execScript(const char* sql);
  pg_conn* raw() { return conn_; }

 private:
  pg_conn* conn_ = nullptr;
};

// storage_pool.cpp: the server's calls to the store, off the io thread. A few
// threads, each with its own connection, run the calls in turn and hand each
// answer back through `post` (onto the io_context). A call not answered
// within `answerWithin` fails, so a slow or lost database costs a request a
// refusal, never a wait of the games. A lost connection is made again in the
// background, at most once a second; meanwhile calls fail at once.
class StoragePool {
 public:
  using Post = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::milliseconds defaultAnswerWithin{3000};
  static constexpr auto retryEvery = std::chrono::seconds(1);

  StoragePool() = default;
  StoragePool(const StoragePool&) = delete;
  StoragePool& operator=(const StoragePool&) = delete;
  ~StoragePool();  // writes still kept for later are logged as lost
  // `first` is a store `make` opened already; `connections` in all.
  void start(std::unique_ptr<Store> first, StoreMaker make, int connections, Post post,
             std::chrono::milliseconds answerWithin = defaultAnswerWithin);
  // Another connection of the same store, for the caller's own thread.
  std::unique_ptr<Store> connect(std::string& error) const { return make_(error); }

  // Runs `work(Store&)` on a pool thread; `then(result, error)` runs through
  // `post` with the result (true for a call that returns nothing), or none
  // and the reason.
  template <typename Work, typename Then>
  void run(Work work, Then then) {
    using Result = decltype(resultOf(work, std::declval<Store&>()));
    auto answer = std::make_shared<Answer<Result, Then>>(std::move(then), post_);
    submit({[work = std::move(work), answer](Store& store) mutable {
              answer->give(resultOf(work, store), "");
            },
            [answer](const std::string& error) { answer->give(std::nullopt, error); }, answer,
            std::chrono::steady_clock::now() + answerWithin_, "", 0});
  }
  // A write that must land: tried now and, while the database fails,
  // again in the background until it does. `what` names it in the log.
  void keep(std::string what, std::function<void(Store&)> work);

 private:
  struct Pending {
    virtual ~Pending() = default;
    virtual bool answered() const = 0;
    virtual void fail(const std::string& error) = 0;
  };
  template <typename Result, typename Then>
  struct Answer final : Pending {
    Answer(Then then, Post post) : then_(std::move(then)), post_(std::move(post)) {}
    bool answered() const override { return given_.load(); }
    void fail(const std::string& error) override { give(std::nullopt, error); }
    void give(std::optional<Result> result, std::string error) {
      if (given_.exchange(true)) return;
      post_([then = then_, result = std::move(result), error = std::move(error)]() mutable {
        then(std::move(result), error);
      });
    }
    Then then_;
    Post post_;
    std::atomic<bool> given_{false};
  };
  template <typename Work>
  static auto resultOf(Work& work, Store& store) {
    if constexpr (std::is_void_v<decltype(work(store))>) {
      work(store);
      return true;
    } else {
      return work(store);
    }
  }
  struct Job {
    std::function<void(Store&)> work;
    std::function<void(const std::string&)> fail;
    std::shared_ptr<Pending> pending;  // none for a kept write
    std::chrono::steady_clock::time_point deadline;
    std::string kept;  // what a kept write is, for the log
    int tries = 0;
  };
  void submit(Job job);
  void work(std::unique_ptr<Store> store);
  void watch();
  std::optional<std::string> runJob(Job& job, std::unique_ptr<Store>& store,
                                    std::chrono::steady_clock::time_point& failedAt);
  void told(Job& job, const std::optional<std::string>& error);
  void stop();

  StoreMaker make_;
  Post post_;
  std::chrono::milliseconds answerWithin_ = defaultAnswerWithin;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::deque<Job> retries_;  // kept writes that failed
  std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<Pending>> deadlines_;
  std::condition_variable deadlineWake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::unique_ptr<Store>> closing_;
};
