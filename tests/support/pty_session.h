// The real game in a real terminal: a pseudo-terminal that runs the game
// binary, and a small xterm screen model that decodes what the game sends, so
// tests can read back the glyphs and colours a player would see.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One cell as an xterm shows it. Colours are xterm colour numbers (0-255);
// -1 is the terminal's default colour.
struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

// What an xterm-256color terminal would make of a byte stream: the cells, the
// cursor, the modes a program may switch, and the window titles it was asked
// to show. Anything no well-behaved program sends (a bare control byte, a C1
// control, a byte that is not UTF-8) is noted in `oddities`.
class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows);

  void feed(std::string_view bytes);
  // The window changed size: content stays at the top left, as in xterm.
  void resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const ScreenCell& cell(int column, int row) const;
  std::string rowText(int row) const;  // UTF-8, trailing blanks kept
  std::string rowText(int row, int column, int length) const;
  bool contains(std::string_view utf8) const;
  std::string dump() const;

  bool cursorVisible() const { return cursorVisible_; }
  bool alternateScreen() const { return alternate_; }
  bool applicationCursorKeys() const { return applicationCursorKeys_; }
  bool applicationKeypad() const { return applicationKeypad_; }
  const std::vector<std::string>& titles() const { return titles_; }
  const std::vector<std::string>& oddities() const { return oddities_; }

 private:
  enum class State {
    ground,
    escape,
    escapeIntermediate,
    csi,
    osc,
    oscEscape,
    string,
    stringEscape
  };
  struct Cursor {
    int column = 0;
    int row = 0;
    ScreenCell pen;
    bool pendingWrap = false;
    bool lineDrawing = false;
  };

  void byte(std::uint8_t value);
  void codePoint(char32_t value);
  void control(char32_t value);
  void print(char32_t glyph);
  void escapeFinal(char final);
  void csiFinal(char final);
  void oscEnd();
  void selectGraphics();
  void setMode(bool on);
  int parameter(std::size_t index, int fallback) const;

  ScreenCell& at(int column, int row);
  ScreenCell blank() const;
  void eraseCells(int row, int from, int to);
  void scrollUp(int top, int bottom, int count);
  void scrollDown(int top, int bottom, int count);
  void lineFeed();
  void moveTo(int column, int row);
  void switchScreen(bool alternate);

  int columns_;
  int rows_;
  std::vector<ScreenCell> cells_;
  std::vector<ScreenCell> otherCells_;  // the screen not shown (main or alternate)
  Cursor cursor_;
  Cursor saved_;
  int top_ = 0;
  int bottom_ = 0;
  bool insertMode_ = false;
  bool autoWrap_ = true;
  bool cursorVisible_ = true;
  bool alternate_ = false;
  bool applicationCursorKeys_ = false;
  bool applicationKeypad_ = false;
  char32_t lastGlyph_ = U' ';

  State state_ = State::ground;
  std::string sequence_;  // parameters and intermediates of the current sequence
  std::string osc_;
  char32_t utf8Value_ = 0;
  int utf8Remaining_ = 0;
  std::vector<std::string> titles_;
  std::vector<std::string> oddities_;
};

// Keys as an xterm sends them; the cursor keys follow the mode the program set.
enum class TerminalKey { f1, f2, f3, f4, up, down, left, right };
std::string keySequence(TerminalKey key, bool applicationCursorKeys);

// How a program is started on its pseudo-terminal, beyond its working folder.
struct PtyOptions {
  std::vector<std::string> arguments;    // after the program's own name
  std::vector<std::string> environment;  // NAME=value entries, added or replacing
  int columns = 80;
  int rows = 25;
};

// A program on a pseudo-terminal of its own (TERM=xterm-256color, a UTF-8
// locale), started in a working directory. The destructor kills and reaps it.
class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  PtySession(const std::string& program, const std::filesystem::path& workDir, int columns = 80,
             int rows = 25);
  PtySession(const std::string& program, const std::filesystem::path& workDir,
             const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // One write to the terminal, as one key press arrives.
  void send(std::string_view bytes);
  void sendKey(TerminalKey key);
  void resize(int columns, int rows);
  void signal(int signalNumber);

  // Reads output into the screen until `ready` holds; false on timeout.
  bool waitUntil(const std::function<bool(const TerminalScreen&)>& ready,
                 std::chrono::milliseconds timeout = defaultTimeout);
  bool waitForText(std::string_view utf8, std::chrono::milliseconds timeout = defaultTimeout);
  // Waits until the program has read every byte sent and taken in a change
  // of size, waits for its terminal again, and its output has been read.
  bool waitUntilIdle(std::chrono::milliseconds timeout = defaultTimeout);
  // As waitUntil, and the condition still holds once the program is idle: a
  // screen seen while the program was halfway through drawing does not count.
  bool waitUntilSettled(const std::function<bool(const TerminalScreen&)>& ready,
                        std::chrono::milliseconds timeout = defaultTimeout);
  // Reads until the program has ended and its output is drained.
  bool waitForExit(std::chrono::milliseconds timeout = defaultTimeout);

  bool exited() const { return exited_; }
  int waitStatus() const { return status_; }
  // When the last output was read that made `waitUntil`'s condition true.
  Clock::time_point readyAt() const { return readyAt_; }
  // The terminal's modes now and as they were before the program started.
  termios modes() const;
  const termios& modesBefore() const { return modesBefore_; }

  const TerminalScreen& screen() const { return screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

  static constexpr std::chrono::milliseconds defaultTimeout{15000};

 private:
  // Waits up to `timeout` for output; false when there was none.
  bool pump(std::chrono::milliseconds timeout);
  void reap(bool wait);

  // What the program must have done before it counts as idle: read this many
  // bytes in all, and gone to sleep this many times (after a change of size).
  unsigned long long bytesToRead_ = 0;
  unsigned long long sleepsToPass_ = 0;
  int master_ = -1;
  int slave_ = -1;  // kept open, so the modes can be read after the program ends
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios modesBefore_{};
  Clock::time_point readyAt_{};
  std::string output_;
  TerminalScreen screen_;
};

// What an xterm shows for a code page 437 byte, as UTF-8 (0x00 is a blank).
std::string cp437Glyph(std::uint8_t byte);
std::string cp437Text(std::string_view bytes);
// The xterm colour number of a console colour: red and blue trade bits.
constexpr int xtermColour(int consoleColour) {
  return (consoleColour & 0b1010) | ((consoleColour & 1) << 2) | ((consoleColour >> 2) & 1);
}

// The character file's 42 lines for a character fit for terminal tests: it
// wins every fight and never takes a blow (the best armour and weapon, few hp
// for short fights). Fields named in `overrides` by line number (1-42) win.
struct CharacterLine {
  int line;
  std::string value;
};
std::string testCharacterFile(const std::vector<CharacterLine>& overrides = {});

// Starts the game binary in `workDir` (which must hold the data files).
std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                int columns = 80, int rows = 25);
std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                const PtyOptions& options);

// Screens of the game as the terminal shows them.
bool mapShown(const TerminalScreen& screen);     // a zone or town, with its position bar
bool bannerShown(const TerminalScreen& screen);  // the FIGHT! banner
// From the start of the game with a character file to the zone screen.
bool passLogo(PtySession& session);
// From the banner to the map again, attacking until the opponent is dead.
bool fightToTheEnd(PtySession& session);
