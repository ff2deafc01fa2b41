// One game as the server runs it: its process on a pseudo-terminal, the
// user it runs as, the screen it shows and its recording.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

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
  bool recording() const { return fd_ >= 0; }
  // Why the last write failed: the file full, or the system's reason.
  const std::string& stopReason() const { return stopReason_; }

 private:
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t limit_ = 0;
  std::string stopReason_;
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
  int rows() const { return rows_; }

 private:
  bool keyGivesApplicationSequence(int key);
  void write(std::string_view bytes);
  std::size_t endOfLeaving(std::string_view bytes) const;
  static void collectOutput(const char* bytes, std::size_t length, void* self);
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  std::string output_;
  std::string leaveTail_;  // the last bytes fed, where a sequence may have begun
};
void appendUtf8(std::string& out, std::uint32_t code);

// screen_facts.cpp: what a screen shows of the character, when it shows it.
std::optional<std::string> zoneOnScreen(const ScreenState& screen);  // UTF-8
std::optional<int> levelOnScreen(const ScreenState& screen);

// game_fate.cpp: how a finished game ended, from its final screen (where
// the game's farewell stands once it gave the normal screen back), its exit
// status and whether the server had hung it up.
enum class GameEnd { quit, died, hungUp, serverStopped, crashed };
enum class HangUp { none, graceOver, serverStopping };
struct GameFate {
  GameEnd ending = GameEnd::crashed;
  std::string epitaph;    // died: the game's lines, '\n' between them
  bool saveLost = false;  // the game tried to keep the character and could not
};
GameFate gameFate(const ScreenState& finalScreen, int exitStatus, HangUp hangUp);
// The screen's text, rows without trailing blanks, a row that filled the
// width joined to the next; no blank rows at the end.
std::string farewellText(const ScreenState& screen);
const char* gameEndName(GameEnd ending);  // "quit", "died", ... for messages

// net_folder.cpp: `saves` (at most ten, the first for slot 1) as the
// character files of the player's NET folder, each written whole or not at
// all; slots past them are emptied. No link in the folder is followed.
bool fillNetFolder(const std::filesystem::path& playerFolder, const std::vector<std::string>& saves,
                   std::string& error);

// sandbox_filter.cpp: the seccomp program (BPF) of the system calls a
// sandboxed game is refused: new processes, tracing, sockets but local ones.
std::optional<std::string> gameSyscallFilter(std::string& error);

// sandbox.cpp: a game's bubblewrap sandbox, made once at start.
struct Sandbox {
  std::vector<std::string> fixedArguments;  // bubblewrap and its own, the same for every game
  std::string syscallFilter;                // the program bubblewrap loads
};
std::optional<Sandbox> makeSandbox(const std::filesystem::path& data, std::string& error);
// The whole command line that runs `game` in `folder`, the filter read from
// `filterFd` and the game's pid told on `infoFd`.
std::vector<std::string> sandboxArguments(const Sandbox& sandbox, const std::filesystem::path& game,
                                          const std::filesystem::path& folder, int filterFd,
                                          int infoFd);

// game_process.cpp: the game on a pseudo-terminal, started with a fixed
// argument list, a clean environment and limits; no shell. In a sandbox
// unless `sandbox` is null.
struct GameProcess {
  pid_t pid = -1;      // the child to wait for: bubblewrap, or the game itself
  pid_t gamePid = -1;  // the game's own process, which its signals go to
  int master = -1;     // the pseudo-terminal's controlling side, close-on-exec
};
std::optional<GameProcess> startGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, const Sandbox* sandbox,
                                            std::string& error);
// The same start in two halves, for a caller that must not wait: the game
// forked on its terminal and, sandboxed, the pipe (`infoRead`, the caller's
// to close) on which bubblewrap tells the game's pid within
// `sandboxStartTime`; bubblewrap's report read whole then gives the pid.
inline constexpr auto sandboxStartTime = std::chrono::seconds(5);
struct SpawnedGame {
  GameProcess process;  // gamePid is the game's own only once the report told it
  int infoRead = -1;    // none unsandboxed
};
std::optional<SpawnedGame> spawnGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, const Sandbox* sandbox,
                                            std::string& error);
// The game's pid in bubblewrap's report, {"child-pid": N, ...}; -1 without.
pid_t reportedGamePid(std::string_view report);
// A sandboxed start that told no pid: ended and its terminal closed; what
// bubblewrap printed there, which may take a moment to come, says why.
std::string abandonSandboxStart(const GameProcess& process);
// Runs `game --version` in `folder` as games are run, and waits for it: false
// with what went wrong (bubblewrap's own words) when it does not exit 0.
bool tryGameProcess(const std::filesystem::path& game, const std::filesystem::path& folder,
                    const Sandbox* sandbox, std::string& error);
// Sends `signal` to a game's own process. A sandboxed game is the first of
// its namespace, which drops a signal left to its default action (one that
// comes before the game set its handlers up): such a signal ends it by
// SIGKILL, as it would end any other process. One it ignores stays ignored.
void signalGame(pid_t pid, int signal);
// An exit status as the shell reports it: the code, or 128 + the signal.
int waitStatusExit(int waitStatus);

// privileges.cpp: gives `home` and all below it to `user`, then becomes
// that user for good.
bool becomeUser(const std::string& user, const std::filesystem::path& home, std::string& error);
