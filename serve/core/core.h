// The browser server's core, free of the network libraries: account rules,
// credentials, the rate limiter, the database, recordings, the current screen
// of a game, the pages, the scores and the game's process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct VTerm;
struct VTermScreen;

// account_rules.cpp: empty when the text is allowed, else the reason shown.
std::string nameProblem(std::string_view name);
std::string passwordProblem(std::string_view password);

// credentials.cpp (libsodium)
bool startCredentials();  // once, before any other call here
// A slow salted hash (Argon2id) in its self-describing text form.
std::optional<std::string> hashPassword(std::string_view password);
bool passwordMatches(const std::string& hash, std::string_view password);
// Runs as long as a real check, for names without an account.
void spendPasswordCheck(std::string_view password);
std::string newSessionToken();                    // 256 random bits, hex
std::string tokenDigest(std::string_view token);  // what the database keeps

// rate_limiter.cpp: refuses a key after `limit` failures inside `window`.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(int limit, Clock::duration window) : limit_(limit), window_(window) {}
  bool allowed(const std::string& key, Clock::time_point now);
  void recordFailure(const std::string& key, Clock::time_point now);
  // Takes back the latest failure of `key`: a try that turned out right.
  void withdraw(const std::string& key);

 private:
  void forgetBefore(Clock::time_point cutoff);
  // Keys kept before the expired ones are swept, so a flood of names cannot
  // grow the table without bound. The bound then doubles, so sweeping stays
  // rare while every key is fresh.
  static constexpr std::size_t fewestKeysToSweep = 10000;
  int limit_;
  Clock::duration window_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
  std::size_t sweepAbove_ = fewestKeysToSweep;
};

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
  std::vector<std::string> accountNames();

  void createSession(const std::string& digest, const std::string& name, std::int64_t expires);
  std::optional<std::string> sessionName(const std::string& digest, std::int64_t now);
  void deleteSession(const std::string& digest);

  std::int64_t startRecording(const std::string& name, std::int64_t started);
  void finishRecording(std::int64_t id, std::int64_t ended, int status);
  std::vector<Recording> finishedRecordings(const std::string& name);
  bool hasFinishedRecording(const std::string& name, std::int64_t id);

 private:
  sqlite3_stmt* statement(const char* sql);
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

// ttyrec_writer.cpp: frames of a 12-byte header (seconds, microseconds,
// length; little-endian) and the bytes. Stops at `limit` bytes.
class TtyrecWriter {
 public:
  TtyrecWriter() = default;
  TtyrecWriter(const TtyrecWriter&) = delete;
  TtyrecWriter& operator=(const TtyrecWriter&) = delete;
  ~TtyrecWriter();
  bool open(const std::filesystem::path& file, std::uint64_t limit, std::string& error);
  // False once the file is full or a write failed; later frames are dropped.
  bool write(std::chrono::system_clock::time_point when, std::string_view bytes);
  void close();

 private:
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t limit_ = 0;
};

// screen_state.cpp: the terminal a game draws on, to repaint it for a viewer
// who joins late.
class ScreenState {
 public:
  ScreenState(int rows, int columns);
  ScreenState(const ScreenState&) = delete;
  ScreenState& operator=(const ScreenState&) = delete;
  ~ScreenState();
  void feed(std::string_view bytes);
  // Bytes that draw the current screen, attributes, cursor and key modes on a
  // terminal of the same size, whatever it showed before.
  std::string repaint();
  std::string rowText(int row) const;  // the row's characters, UTF-8

 private:
  bool keyGivesApplicationSequence(int key);
  static void collectOutput(const char* bytes, std::size_t length, void* self);
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  std::string output_;
};
void appendUtf8(std::string& out, std::uint32_t code);

// form_fields.cpp
std::string urlDecode(std::string_view text);
// The value of `field` in a form body (a=1&b=2); empty when absent.
std::optional<std::string> formField(std::string_view body, std::string_view field);
std::optional<std::string> cookieValue(std::string_view header, std::string_view cookie);
// The host[:port] of an Origin header value, empty when it has none.
std::string originHost(std::string_view origin);
// The client's address a proxy appended last to X-Forwarded-For.
std::string forwardedAddress(std::string_view header);

// event_log.cpp: one line per event on stderr; values quoted, control bytes
// shown as escapes.
// `text` in double quotes with quotes, backslashes and control bytes escaped:
// as a JSON string, or for a log line (every byte outside printable ASCII).
std::string quotedText(std::string_view text, bool json);
std::int64_t unixNow();  // seconds since the epoch
void logEvent(std::string_view event,
              std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// html_pages.cpp: every page, with every shown text escaped.
std::string escapeHtml(std::string_view text);
// Bytes of the game's code page as UTF-8, for names read from its files.
std::string cp437Text(std::string_view bytes);
struct LobbyRow {
  std::string name;
  std::int64_t idleSeconds = 0;
  int watchers = 0;
};
struct ScoreRow {
  std::string player;
  std::string character;  // UTF-8
  int level = 0;
  std::string race;
  std::string characterClass;
  std::string zone;  // UTF-8
};
std::string signInPage(const std::optional<std::string>& signedInAs, std::string_view alert,
                       std::string_view name);
std::string playPage(const std::string& name);
std::string watchPage(const std::string& name);
std::string lobbyPage(const std::vector<LobbyRow>& rows);
std::string recordingsPage(const std::string& name, const std::vector<Recording>& recordings);
std::string replayPage(const std::string& name, std::int64_t id);
std::string scoresPage(const std::vector<ScoreRow>& rows);
std::string messagePage(std::string_view title, std::string_view text);
std::string idleText(std::int64_t seconds);  // "5 s", "3 min", "2 h 5 min"

// scores.cpp: every player with a saved character, read with the game's own
// reader; highest level first.
std::vector<ScoreRow> readScores(const std::vector<std::string>& players,
                                 const std::filesystem::path& playersFolder,
                                 const std::filesystem::path& data);

// game_process.cpp: the game on a pseudo-terminal, started with a fixed
// argument list, a clean environment and limits; no shell.
struct GameProcess {
  pid_t pid = -1;
  int master = -1;  // the pseudo-terminal's controlling side, close-on-exec
};
std::optional<GameProcess> startGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, std::string& error);
// An exit status as the shell reports it: the code, or 128 + the signal.
int exitStatusOf(int waitStatus);

// privileges.cpp: gives `home` and all below it to `user`, then becomes
// that user for good.
bool becomeUser(const std::string& user, const std::filesystem::path& home, std::string& error);

// server_options.cpp
struct ServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 8080;
  std::filesystem::path home;
  std::filesystem::path game;
  std::filesystem::path data;
  std::filesystem::path web;
  std::string user = "nobody";
  int graceSeconds = 60;
  int maxPlayers = 200;
  bool behindProxy = false;  // trust X-Forwarded-For and X-Forwarded-Proto
};
enum class OptionsResult { run, answered, invalid };
// Parses the command line and fills the paths not given from where the
// server's own binary lies. `message`: the answer to --help or --version (for
// stdout), or the reason and the usage (for stderr).
OptionsResult parseServerOptions(int argc, char** argv, ServerOptions& options,
                                 std::string& message);
