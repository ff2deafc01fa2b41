// A program on a pseudo-terminal of its own, its output read into a terminal
// screen model.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/terminal_screen.h"
#include "support/xterm_codes.h"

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
  // The exit code once the program has exited; otherwise minus its wait
  // status, which no exit code equals.
  int exitCode() const;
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
