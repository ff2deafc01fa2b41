// Several hosts over one PostgreSQL database. Each host keeps one dedicated
// connection on a thread of its own: the session holds an advisory lock per
// running game, so a player's game runs on one host at a time; it keeps the
// registry of live games with a heartbeat and hears the other hosts' changes
// through LISTEN/NOTIFY; and it stores each game's save, as the game wrote
// it, when the game ends. PostgreSQL is the only distributed part.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct pg_conn;
struct pg_result;

// link_statements.cpp: parameterised statements, every result checked.
class LinkResult {
 public:
  explicit LinkResult(pg_result* result = nullptr) : result_(result) {}
  bool ok() const;  // a command or rows, no error
  int rows() const;
  int changed() const;  // rows a command changed
  std::string text(int row, int column) const;
  std::string bytes(int row, int column) const;  // a BYTEA column
  std::int64_t number(int row, int column) const;
  std::string error() const;

 private:
  struct Clear {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Clear> result_;
};
struct LinkParam {
  std::string_view value;
  bool bytes = false;  // sent in binary form, as it is (for BYTEA)
};
LinkResult linkRun(pg_conn* connection, const char* sql,
                   std::initializer_list<LinkParam> params = {});
// A statement that returns nothing; false and `error` filled when it fails.
bool linkDo(pg_conn* connection, const char* sql, std::initializer_list<LinkParam> params,
            std::string& error);

// host_link.cpp: the dedicated connection and its thread. Jobs run there in
// order; a job gets no connection (nullptr) while the database is away. The
// thread reconnects every second until it is back.
class HostLink {
 public:
  struct Handlers {
    // After each connect, on the link's thread; false drops the connection.
    std::function<bool(pg_conn*)> connected;
    // Notifications heard: each channel once, with the payloads that came.
    std::function<void(pg_conn*, const std::string& channel, const std::set<std::string>& payloads)>
        notified;
    std::function<void()> lost;
  };
  using Job = std::function<void(pg_conn*)>;
  HostLink(std::string conninfo, Handlers handlers);
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;
  // Runs what is queued (without a connection if it is away), then closes.
  ~HostLink();
  void run(Job job);

 private:
  void loop();
  void connect();
  void drop();
  void waitForWork();
  void readNotifications();
  void handOnNotifications();

  std::string conninfo_;
  Handlers handlers_;
  int wake_ = -1;  // an eventfd
  pg_conn* connection_ = nullptr;
  std::mutex mutex_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// saved_character.cpp: a player's save file as the game wrote it, and when.
struct SavedCharacter {
  std::string body;
  std::int64_t savedAt = 0;  // the file's time, seconds since the epoch
};
std::optional<SavedCharacter> readSaveFile(const std::filesystem::path& playerFolder);
// Replaces the save whole (a new file renamed over it) and gives it `savedAt`.
bool writeSaveFile(const std::filesystem::path& playerFolder, const SavedCharacter& save,
                   std::string& error);

// live_games.cpp: what the hosts share, as statements on the dedicated
// connection.
struct LiveGame {
  std::string host;
  std::string publicUrl;
  std::string player;
  std::string character;  // UTF-8
  int level = 0;
  std::string zone;            // UTF-8
  std::int64_t idleSince = 0;  // seconds since the epoch
  int watchers = 0;
  std::int64_t started = 0;
  std::string address{};  // a digest of the player's, for the games per address of every host
};
inline constexpr int heartbeatSeconds = 2;
inline constexpr int staleHeartbeats = 3;  // a host silent this long is not shown
inline constexpr const char* gamesChannel = "quenmarl_games";
inline constexpr const char* scoresChannel = "quenmarl_scores";
// This host's row with its session, its games of an earlier life gone, and
// LISTEN.
bool setUpHost(pg_conn* connection, const std::string& host, const std::string& publicUrl,
               std::string& error);
// Taken, or busy (another session holds it); nothing when the database could
// not answer.
std::optional<bool> takePlayerLock(pg_conn* connection, const std::string& player);
void dropPlayerLock(pg_conn* connection, const std::string& player);
// The public URL of the host whose row names the player, empty when none.
std::string holderUrl(pg_conn* connection, const std::string& player);
// The game's row, made or taken over (its lock is this host's).
bool putLiveGame(pg_conn* connection, const LiveGame& game);
// The row changed, only while it is still this host's.
bool updateLiveGame(pg_conn* connection, const LiveGame& game);
bool removeLiveGame(pg_conn* connection, const std::string& host, const std::string& player);
bool beatHost(pg_conn* connection, const std::string& host);
// The public URL of the host that recorded the finished game, and its name;
// nothing when the index has no such game or the database could not answer.
std::optional<std::pair<std::string, std::string>> recordingPlace(pg_conn* connection,
                                                                  const std::string& player,
                                                                  std::int64_t id);
// Every game on a host whose heartbeat is fresh.
std::optional<std::vector<LiveGame>> liveGames(pg_conn* connection);
// Stored only when newer than the stored one; true when it was stored,
// nothing when the database could not answer. A save the database refuses
// while it answers (its account gone, say) is logged and not stored.
std::optional<bool> storeSave(pg_conn* connection, const std::string& player,
                              const SavedCharacter& save, const std::string& host);
std::optional<std::optional<SavedCharacter>> storedSave(pg_conn* connection,
                                                        const std::string& player);
std::optional<std::vector<std::pair<std::string, SavedCharacter>>> storedSaves(pg_conn* connection);
// The games channel carries the host's name, the scores channel the host's
// name and the player's: "eu1 vell".
void notifyHosts(pg_conn* connection, const char* channel, const std::string& payload);
// The stored save into the player's folder when it is newer than the one
// there; true when it was.
bool fetchNewerSave(pg_conn* connection, const std::string& player,
                    const std::filesystem::path& playerFolder);

// hosts.cpp: this host among the others, on the io thread. Work on the
// database and on save files runs on the link's thread; answers come back
// through `post`.
class Hosts {
 public:
  using Post = std::function<void(std::function<void()>)>;
  struct Hooks {
    std::function<void()> othersChanged;                      // the other hosts' games
    std::function<void(const std::string& player)> lockLost;  // hang the game up
    // Another host stored the player's save, now in the player's folder here.
    std::function<void(const std::string& player)> savesChanged;
  };
  struct Setup {
    std::string conninfo;
    std::string host;
    std::string publicUrl;
    std::filesystem::path playersFolder;
  };
  Hosts(Setup setup, Post post, Hooks hooks);
  ~Hosts();

  // Connected, and the locks of running games taken back after a reconnect.
  bool up() const { return up_; }
  const std::string& host() const { return setup_.host; }

  struct Claim {
    bool taken = false;
    std::string holderUrl;  // when another host runs the game
    std::string error;      // when the database could not answer
  };
  // Takes the player's lock and puts the game in the registry; the newest
  // stored save is in the player's folder when `done` runs.
  void claim(LiveGame game, std::function<void(Claim)> done);
  // The game ended: its save stored (or kept for later), then its lock let go.
  void release(const std::string& player);
  // Where the player's game runs when another host runs it: its URL, or
  // empty. `done` gets nothing when the database could not answer.
  void whereIs(const std::string& player, std::function<void(std::optional<std::string>)> done);
  // Where a finished game's recording lies when another host recorded it:
  // that host's URL, else empty (here, unknown, or the database away).
  void recordingUrl(const std::string& player, std::int64_t id,
                    std::function<void(std::string)> done);
  // This host's games as the lobby sees them; sent when changed, and with the
  // heartbeat.
  void beat(std::vector<LiveGame> games);
  // The games of the other hosts, as last heard.
  const std::vector<LiveGame>& others() const { return others_; }
  std::optional<LiveGame> otherGame(const std::string& player) const;

 private:
  bool connected(pg_conn* connection);
  void notified(pg_conn* connection, const std::string& channel,
                const std::set<std::string>& payloads);
  void syncSaves();
  void lost();
  void retake();
  std::optional<std::vector<std::string>> storeKept(pg_conn* connection,
                                                    const std::set<std::string>& players);
  void answerClaims(const std::string& player, const Claim& claim);
  void reload(pg_conn* connection);
  std::filesystem::path folderOf(const std::string& player) const;

  Setup setup_;
  Post post_;
  Hooks hooks_;
  bool up_ = false;
  std::set<std::string> held_;  // players whose game runs here
  std::map<std::string, std::vector<std::function<void(Claim)>>> claiming_;  // on their way
  std::set<std::string> unstored_;        // saves kept while the database was away
  std::map<std::string, LiveGame> sent_;  // the rows as last written
  std::int64_t lastBeat_ = 0;
  std::vector<LiveGame> others_;
  std::unique_ptr<HostLink> link_;  // last: its thread stops first
};
