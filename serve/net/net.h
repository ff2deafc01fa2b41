// The browser server's network side, after Beast's chat server: a listener
// accepts, an http session answers pages and hands WebSocket upgrades to a
// websocket session, and one shared state knows every running game. One
// io_context runs it all; password hashing alone runs on a small pool.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serve/accounts/accounts.h"
#include "serve/core/core.h"
#include "serve/games/games.h"
#include "serve/hosts/hosts.h"
#include "serve/pages/pages.h"
#include "serve/storage/storage.h"

namespace asio = boost::asio;

// One WebSocket connection on a game: its player or a watcher.
class Viewer {
 public:
  virtual ~Viewer() = default;
  // Binary frames carry the game's output, text frames control messages.
  virtual void send(std::shared_ptr<const std::string> message, bool text) = 0;
  // Sends the message (text), then closes the connection.
  virtual void finish(std::shared_ptr<const std::string> message) = 0;
};

// Viewers held weakly, by their address: a closed connection drops out.
using ViewerRefs = std::map<const Viewer*, std::weak_ptr<Viewer>>;
// Those still open, held for the loop that sends to them, so that one dropped
// on the way leaves the list only after it.
std::vector<std::shared_ptr<Viewer>> liveViewers(const ViewerRefs& viewers);

// The JSON control messages of text frames.
// A game's end: its status and, once known, how it ended and its recording.
std::shared_ptr<const std::string> endedMessage(int status,
                                                const std::optional<GameFate>& fate = std::nullopt,
                                                std::int64_t recordingId = 0);
std::shared_ptr<const std::string> errorMessage(std::string_view text);
// How many watch a game, for its player and watchers.
std::shared_ptr<const std::string> watchersMessage(std::size_t count);

class SharedState;

// connection_counts.cpp: open connections counted per address and in all.
// Each connection holds a slot for its life; its end gives the slot back.
enum class ConnectionRefusal { none, overall, address };
class ConnectionCounts;
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<ConnectionCounts> counts, std::string address);
  ConnectionSlot(ConnectionSlot&&) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot();

 private:
  std::shared_ptr<ConnectionCounts> counts_;  // outlives the server's state at exit
  std::string address_;
};
class ConnectionCounts : public std::enable_shared_from_this<ConnectionCounts> {
 public:
  // Addresses for which `uncapped` holds count only towards the overall cap.
  ConnectionCounts(std::size_t overall, std::size_t perAddress,
                   bool (*uncapped)(std::string_view) = nullptr);
  // A slot for one more connection from `address`, or none and why.
  std::optional<ConnectionSlot> take(const std::string& address, ConnectionRefusal& refused);
  ConnectionRefusal refusal(const std::string& address) const;
  std::size_t total() const { return total_; }
  std::size_t of(const std::string& address) const;
  std::size_t overall() const { return overall_; }

 private:
  friend class ConnectionSlot;
  void release(const std::string& address);
  std::size_t overall_;
  std::size_t perAddress_;
  bool (*uncapped_)(std::string_view);
  std::size_t total_ = 0;
  std::map<std::string, std::size_t> perAddressCounts_;
};
// The open-files limit, its soft value first raised towards the hard one.
std::uint64_t openFilesLimit();
// How many connections fit in `openFiles` beside the server's own files and
// its games'.
std::uint64_t connectionRoom(std::uint64_t openFiles, int maxPlayers);

// game_chat.cpp: the chat beside one game, for its player and its
// signed-in watchers: memory only, for the game's life.
class GameChat {
 public:
  explicit GameChat(std::string player);
  // Sends the chat so far; after the game, only that it has ended.
  void join(const std::shared_ptr<Viewer>& viewer, const std::string& member);
  void leave(const Viewer* viewer);
  // A message from `member` to everyone, or a refusal to `from` alone.
  void say(Viewer& from, const std::string& member, std::string_view text, RateLimiter& limit);
  // A player in a terminal does not see the chat; its members are told.
  void playerInTerminal(bool inTerminal);
  bool playerInTerminal() const { return playerInTerminal_; }
  void close();

 private:
  std::string player_;
  ViewerRefs members_;
  std::deque<std::shared_ptr<const std::string>> lines_;
  bool playerInTerminal_ = false;
  bool closed_ = false;
};

// One running game: its process on a pseudo-terminal, its current screen,
// its recording, its player and its watchers. It holds its viewers weakly;
// each connection leaves in its destructor, as in Beast's chat example.
class Game : public std::enable_shared_from_this<Game> {
 public:
  // `address`: the client's that started it, for the limit per address.
  Game(SharedState& state, std::string name, std::string address, GameProcess process,
       std::int64_t recordingId);
  void start(const std::filesystem::path& recordingFile);  // empty: not recorded
  // The recording's id came from the store after the start: the output so
  // far goes into its file first. Or it never comes: unrecorded.
  void recordInto(std::int64_t id, const std::filesystem::path& file);
  void playUnrecorded(const std::string& reason);
  const std::string& name() const { return name_; }
  GameChat& chat() { return chat_; }
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }
  std::int64_t recordingId() const { return recordingId_; }
  // What the lobby shows: the character as last saved, then as its screen
  // shows it (zone from the position bar, level from the character sheet).
  LobbyRow lobbyRow(std::chrono::steady_clock::time_point now);
  void rememberSavedCharacter(std::string character, int level, std::string zone);
  const std::optional<GameFate>& fate() const { return fate_; }  // once finished

  void attachPlayer(const std::shared_ptr<Viewer>& player);  // sends the screen and the watchers
  // The grace period starts; for a page closed early, before any key, a
  // short one.
  void detachPlayer(const Viewer* player);
  void addWatcher(const std::shared_ptr<Viewer>& watcher);
  void removeWatcher(const Viewer* watcher);
  std::size_t watcherCount() const { return watchers_.size(); }
  void input(std::string_view keys);
  // The player's terminal size, as "columns=C&rows=R"; the game sees at most 80x25.
  void resize(std::string_view size);
  void hangUp(HangUp why);
  void kill();
  void reaped(int waitStatus);
  // The registry is going away with the server: nothing more is asked of it.
  void abandon() { abandoned_ = true; }

 private:
  void readOutput();
  void onOutput(std::size_t length);
  void writeInput();
  void startGraceTimer(bool early);
  void tellWatcherCount();
  void finishIfDone();
  void finish();

  SharedState& state_;
  std::string name_;
  std::string address_;
  pid_t pid_;      // the child the server waits for
  pid_t gamePid_;  // the game's own process: signals go there, past its sandbox
  std::int64_t recordingId_;
  asio::posix::stream_descriptor pty_;
  asio::steady_timer graceTimer_;
  asio::steady_timer endTimer_;
  ScreenState screen_{25, 80};
  TtyrecWriter recording_;
  // Output before the recording's id came, with its times; bounded.
  std::vector<std::pair<std::chrono::system_clock::time_point, std::shared_ptr<const std::string>>>
      unrecorded_;
  std::size_t unrecordedBytes_ = 0;
  bool recordingPending_ = false;
  GameChat chat_{name_};
  std::weak_ptr<Viewer> player_;
  const Viewer* playerKey_ = nullptr;
  ViewerRefs watchers_;
  std::string readBuffer_;
  std::string pendingInput_;
  std::string inputInFlight_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastInput_;
  std::string character_;
  int level_ = 0;
  std::string zone_;
  std::optional<int> exitStatus_;
  HangUp hangUp_ = HangUp::none;
  std::optional<GameFate> fate_;
  bool keyPressed_ = false;
  bool outputEnded_ = false;
  bool finished_ = false;
  bool abandoned_ = false;
};

// The live lobby feed: every subscriber gets the lobby at once, then again
// soon after a game starts, ends or gains or loses a watcher, or its zone or
// level changes, and at least every few seconds for the idle times. One
// message is made for all.
class LobbyFeed {
 public:
  explicit LobbyFeed(SharedState& state);
  // Held weakly: a closed connection drops out of the feed by itself.
  void subscribe(const std::shared_ptr<Viewer>& viewer);
  void changed();
  std::uint64_t changes() const { return changes_; }  // a game started, ended, was watched

 private:
  void tickIn(std::chrono::steady_clock::duration delay);
  void tick();

  SharedState& state_;
  asio::steady_timer timer_;
  std::optional<std::chrono::steady_clock::time_point> armedFor_;
  ViewerRefs subscribers_;
  std::string lastShape_;
  std::chrono::steady_clock::time_point lastSent_;
  std::uint64_t changes_ = 0;
};

// A page answered alike to every visitor, with its ETag.
struct CachedPage {
  std::shared_ptr<const std::string> body;
  std::shared_ptr<const std::string> gzipped;  // the same, for clients that take gzip
  std::string tag;                             // of the plain body, without quotes
  // The whole answer to a GET on a kept-alive connection, headers and all,
  // plain and gzipped: sent as it is, without being put together again.
  std::shared_ptr<const std::string> ready;
  std::shared_ptr<const std::string> readyGzipped;
};
struct SharedPages {
  std::uint64_t scoresVersion = 0;           // of the table the pages show
  std::map<std::size_t, CachedPage> scores;  // by page, from 0
  std::uint64_t lobbyChanges = 0;            // the feed's count when `lobby` was made
  std::chrono::steady_clock::time_point lobbyMade;
  CachedPage lobby;
};

// What every connection shares: options, the database, the rate limiters,
// the static files and the registry of running games.
class SharedState {
 public:
  SharedState(asio::io_context& io, ServerOptions options);
  ~SharedState();
  bool open(std::string& error);

  asio::io_context& io;
  const ServerOptions options;
  StoragePool storage;
  asio::thread_pool hashing{2};
  int hashesWaiting = 0;  // password checks posted to `hashing`, not yet answered
  LobbyFeed lobbyFeed{*this};
  RateLimiter chatMessages{5, std::chrono::seconds(10)};  // by the sender's name
  bool stopping = false;
  // Sockets per address and in all (set by open), and watchers per address.
  std::shared_ptr<ConnectionCounts> connections;
  std::shared_ptr<ConnectionCounts> watchers;
  std::optional<Sandbox> sandbox;  // none with --no-sandbox

  StaticFiles staticFiles;
  ScoreTable scores;  // filled by open, shortly after
  SharedPages sharedPages;

  std::filesystem::path playerFolder(const std::string& name) const;
  std::filesystem::path recordingFile(const std::string& name, std::int64_t id) const;

  std::shared_ptr<Game> runningGame(const std::string& name) const;
  bool full() const;
  // A new game for a player at `address` would pass its limit.
  bool addressFull(const std::string& address) const;
  std::ptrdiff_t gamesElsewhere(const std::string& address) const;  // at other hosts
  // game_start.cpp: the player's running game, or a new one once it has
  // started; `then` gets it, or none and the reason at the cap or when the
  // game could not start. It may run before gameFor returns.
  using GameStarted = std::function<void(std::shared_ptr<Game>, const std::string& error)>;
  void gameFor(const std::string& name, const std::string& address, GameStarted then);
  void gameEnded(const Game& game, int status);
  void recordingEnded(const Game& game, int status);  // its index row closed
  std::vector<LobbyRow> lobby() const;                // every running game, by player name

  // Several hosts (a PostgreSQL --database): the live games of all, a lock
  // per player's game and the saves; none on a single host.
  std::unique_ptr<Hosts> hosts;
  // shared_hosts.cpp: gameFor once this host holds the player's lock (at
  // once on a single host); `then` gets the game, or none and the reason.
  void startGame(const std::string& name, const std::string& address,
                 std::function<void(std::shared_ptr<Game>, const std::string&)> then);
  // For a watcher of a game not running here: where it runs among several
  // hosts, else that it has ended.
  std::shared_ptr<const std::string> noGameHereMessage(const std::string& name) const;
  void reapChildren();
  // SIGHUP to every game; `done` runs when all have ended or after the
  // deadline, when the rest are killed.
  void stopAll(std::chrono::steady_clock::duration deadline, std::function<void()> done);

 private:
  bool fitConnections(std::string& error);  // connection_counts.cpp
  void openHosts();                         // shared_hosts.cpp
  void beatHosts();
  std::unique_ptr<asio::steady_timer> hostsBeat_;
  void rememberSavedCharacter(Game& game) const;
  // score_keeping.cpp: the table and the NET folders, their files read and
  // written on `files_`.
  // Every account's, with what the recordings index says of its games.
  void gatherScores(std::vector<std::string> names, std::vector<PlayerHistory> histories);
  void keepScore(const Game& game);
  void keepScoreStoredElsewhere(const std::string& name);
  void fillLeaders(const std::string& name);
  // Runs `work` on the io thread, unless this state is gone by then.
  template <typename Work>
  void backOnIo(Work work) {
    asio::post(io, [alive = std::weak_ptr<const int>(alive_), work = std::move(work)]() mutable {
      if (alive.lock()) work();
    });
  }
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
  std::map<std::string, std::shared_ptr<Game>> games_;
  // game_start.cpp: games asked for and not started yet, each with the
  // address that asked first and everyone waiting for it.
  struct Starting {
    std::string address;
    std::vector<GameStarted> waiting;
  };
  std::map<std::string, Starting> starting_;
  // Children that ended before their start was through: a game that exits at
  // once can be reaped before bubblewrap's report of it is read.
  std::map<pid_t, int> reapedEarly_;
  void spawnGame(const std::string& name);
  void gameSpawned(const std::string& name, GameProcess process);
  void startRefused(const std::string& name, const std::string& reason, const std::string& told);
  void tellIfAllEnded();
  std::function<void()> whenAllEnded_;
  ZoneNames zoneNames_;  // read once, at start
  // Last, so it is joined before anything its work reads goes away.
  asio::thread_pool files_{2};
};

// shared_hosts.cpp: this host's rows marked as its own, and the other hosts'
// games beside them, by player name.
void addOtherHostsGames(const Hosts& hosts, const std::string& host, std::vector<LobbyRow>& rows);

// The session cookie's name.
inline constexpr const char* sessionCookie = "quenmarl_session";

// routes.cpp: what a request asks, and the answer, apart from Beast.
struct Request {
  std::string method;
  std::string target;
  std::string cookie;
  std::string body;
  std::string address;  // the client's
  bool secure = false;  // reached over https, through the proxy
  bool json = false;    // Accept: application/json, from a program rather than a page
  bool gzip = false;    // Accept-Encoding takes gzip
  bool brotli = false;  // and brotli
  std::string ifNoneMatch;
  std::string host;
  std::optional<std::string> origin;
};
struct Reply {
  unsigned status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::shared_ptr<const std::string> body;
  std::filesystem::path file;  // sent from the file instead of `body`
  std::vector<std::pair<std::string, std::string>> headers;
  // The same answer already written out for a GET on a kept-alive
  // connection (see readyToSend), or none.
  std::shared_ptr<const std::string> ready;
  // Who the page's own look-up of its session found signed in, so that its
  // navigation needs no second one.
  bool sessionLooked = false;
  std::optional<std::string> signedInAs;
};
// A chat socket's name is "GAME/MEMBER": the game's player, then who chats.
enum class SocketRole { player, watcher, lobby, chat };
// Answers at once or, for a sign-in, once the password is hashed.
void answer(SharedState& state, const Request& request, std::function<void(Reply)> done);
// A WebSocket upgrade: `then` gets the refusal, or none with the role and
// the game's player name.
using UpgradeAnswer =
    std::function<void(std::optional<Reply> refusal, SocketRole role, std::string name)>;
void checkUpgrade(SharedState& state, const Request& request, UpgradeAnswer then);

// http_session.cpp: `reply` as it goes out to a GET on a kept-alive
// connection, headers and body, for a page answered alike to many.
std::shared_ptr<const std::string> readyToSend(const Reply& reply);

// listener.cpp: binds the address (before privileges are dropped), then
// accepts until stopListening. It lives no longer than the io_context.
class Listener;
std::shared_ptr<Listener> bindListener(SharedState& state, std::string& error);
void startAccepting(const std::shared_ptr<Listener>& listener);
void stopListening(Listener& listener);
