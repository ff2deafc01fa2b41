// The curses backend measured where it runs: the game in a child process on
// a pseudo-terminal, the parent counting every byte the terminal receives.
// Before each key read the child writes one 0xFF byte, which UTF-8 output
// never holds, so the parent can tell which key each byte belongs to.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/app.h"
#include "bench/bench.h"
#include "console/terminal/present_seam.h"
#include "console/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
// A plain char, so comparing it with the bytes of a std::string holds whether char is signed or
// not.
constexpr char keyMark = '\xFF';

std::uint64_t nanosSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Thrown from inside the backend to unwind runGame back to playInTerminal, on success as well as
// on failure; the outcome is stored in the TerminalRun before the throw.
struct ScriptDone {};

// Wraps the terminal backend: writes each recorded key into the terminal as
// an xterm would send it, checks that the game drew what the recording saw,
// and marks the output stream before each read.
class MeasuringBackend : public ConsoleBackend {
 public:
  MeasuringBackend(ConsoleBackend& terminal, int master, const RecordedRun& recorded,
                   Clock::time_point started, TerminalRun& run)
      : terminal_(terminal), master_(master), recorded_(recorded), started_(started), run_(run) {}

  void present(const CellGrid& cells, int cursorX, int cursorY, bool cursorVisible) override {
    terminal_.present(cells, cursorX, cursorY, cursorVisible);
  }

  void readKeyBytes(std::deque<std::uint8_t>& bytes) override {
    // A read marks the end of the work for the key before it. The first read has no such key, so
    // its time counts as start-up. With two keys there are three reads: start-up, the time of key
    // 0, the time of key 1.
    if (reads_ == 0)
      run_.startupNanos = nanosSince(started_);
    else
      run_.nanosPerKey.push_back(nanosSince(keyWritten_));
    // Checked after the time is taken, so hashing does not count towards the key. The bound
    // matters because there is one read more than there are keys.
    if (reads_ < recorded_.records.size() &&
        gridHash(consoleState().cells) != recorded_.records[reads_].gridHash) {
      run_.failure =
          "the game drew another screen than the recording at key " + std::to_string(reads_);
      throw ScriptDone{};
    }
    // Goes straight to the descriptor, so curses knows nothing of the mark. It is sent even at the
    // final read, which closes the last key's stretch of bytes.
    writeAll(STDOUT_FILENO, std::string(1, keyMark));
    if (reads_ == recorded_.keys.size()) {
      run_.completed = true;
      throw ScriptDone{};
    }
    // Bytes written to the master arrive as input on the child's own terminal, so they must be
    // there before the real backend reads below. The clock starts after the write.
    writeAll(master_, recorded_.keys[reads_].terminal);
    keyWritten_ = Clock::now();
    ++reads_;
    terminal_.readKeyBytes(bytes);
  }

  void sleepMilliseconds(int milliseconds) override {
    const Clock::time_point start = Clock::now();
    terminal_.sleepMilliseconds(milliseconds);
    // Pauses are summed apart, but they also lie within the span measured for the key that caused
    // them.
    run_.pauseNanos += nanosSince(start);
  }
  void setTitle(const char* title) override { terminal_.setTitle(title); }
  [[noreturn]] void end(int exitCode) override {
    run_.failure =
        "the game ended after key " + std::to_string(reads_) + " with " + std::to_string(exitCode);
    throw ScriptDone{};
  }

  // Continues after partial writes and retries when interrupted or when the descriptor is not
  // ready. Another error drops the remaining bytes without telling the caller.
  static void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
      if (written > 0)
        done += static_cast<std::size_t>(written);
      else if (errno != EINTR && errno != EAGAIN)
        return;
    }
  }

 private:
  ConsoleBackend& terminal_;
  int master_;
  const RecordedRun& recorded_;
  Clock::time_point started_;
  TerminalRun& run_;
  // The number of keys sent so far, which is also the index of the next key and of the screen
  // record to compare.
  std::size_t reads_ = 0;
  Clock::time_point keyWritten_;
};

// Writes a 64-bit count and then the raw values in the machine's own byte order; readNumbers
// expects exactly this layout.
void writeNumbers(std::ofstream& out, const std::vector<std::uint64_t>& numbers) {
  const std::uint64_t size = numbers.size();
  out.write(reinterpret_cast<const char*>(&size), sizeof size);
  out.write(reinterpret_cast<const char*>(numbers.data()),
            static_cast<std::streamsize>(size * sizeof size));
}

// A count that cannot be read gives an empty vector, so a results file that is absent or ends
// early yields no timings.
std::vector<std::uint64_t> readNumbers(std::ifstream& in) {
  std::uint64_t size = 0;
  in.read(reinterpret_cast<char*>(&size), sizeof size);
  std::vector<std::uint64_t> numbers(in ? size : 0);
  in.read(reinterpret_cast<char*>(numbers.data()),
          static_cast<std::streamsize>(numbers.size() * sizeof size));
  return numbers;
}

// The yardsticks the writer is held against, put into the backend's seam.

// A plain port: every cell handed to curses at every present.
PresentOutput handEveryCellToCurses(PresentWork& work) {
  const ScreenPlace& place = work.terminal.place;
  for (int row = 0; row < screenHeight; ++row)
    for (int column = 0; column < screenWidth; ++column) {
      const cchar_t painted =
          work.painter.paint(work.next[static_cast<std::size_t>(row * screenWidth + column)]);
      mvwadd_wch(stdscr, place.originY + row, place.originX + column, &painted);
    }
  wmove(stdscr, place.originY + work.cursor.y, place.originX + work.cursor.x);
  wnoutrefresh(stdscr);
  doupdate();
  work.writer = {};
  return {{}, true};
}

// The writer, as if it knew nothing of what the terminal shows.
PresentOutput repaintEverything(PresentWork& work) {
  return {encodeUpdate(work.terminal, nullptr, work.next, work.cursor, work.writer)};
}

// The writer keeping each blank's foreground too, which no player sees.
PresentOutput keepBlankForegrounds(PresentWork& work) {
  work.terminal.blankForegrounds = true;
  return {encodeUpdate(work.terminal, work.shown, work.next, work.cursor, work.writer)};
}

PresentDrawer drawerFor(Output how) {
  switch (how) {
    case Output::plainPort: return handEveryCellToCurses;
    case Output::fullRepaint: return repaintEverything;
    case Output::blankForegroundsKept: return keepBlankForegrounds;
    case Output::changedCells: break;
  }
  return nullptr;
}

// The child's side: the game on the terminal it was given as its own.
[[noreturn]] void playInTerminal(int master, const RecordedRun& recorded, std::uint32_t gameSeed,
                                 Output how, const std::string& resultsPath) {
  TerminalRun run;
  const Clock::time_point started = Clock::now();
  resetGameState();
  resetConsole();
  std::string error;
  if (!startTerminalBackend(error)) {
    run.failure = error;
  } else {
    setPresentDrawer(drawerFor(how));
    MeasuringBackend measuring(*consoleState().backend, master, recorded, started, run);
    installBackend(&measuring);
    try {
      runGame(gameSeed);
      run.failure = "the game returned";
    } catch (const ScriptDone&) {
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::ofstream out(resultsPath, std::ios::binary);
  const std::uint64_t header[] = {run.completed ? 1u : 0u, run.pauseNanos, run.startupNanos,
                                  static_cast<std::uint64_t>(usage.ru_maxrss)};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  writeNumbers(out, run.nanosPerKey);
  out << run.failure;
  out.close();
  restoreTerminal();
  _exit(0);
}

// Makes the pseudo-terminal the child's controlling terminal and its
// standard input and output, with the environment of an xterm.
void becomeTerminalChild(int slave) {
  // Only a session leader can acquire a controlling terminal, so this must precede the ioctl.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  close(slave);
  setenv("TERM", "xterm-256color", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  // LINES and COLUMNS would override the size set on the pseudo-terminal, and the other two would
  // also let the caller's environment alter how curses behaves.
  for (const char* name : {"ESCDELAY", "LINES", "COLUMNS", "TERMINFO"}) unsetenv(name);
}

// Reads the master until every process has let go of the terminal's other
// side (a read then fails with EIO), then reaps the child.
std::string readUntilClosed(int master, pid_t child, rusage& usage, int& status) {
  std::string output;
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // A timeout only polls again: a silent child is waited for without limit.
    if (poll(&ready, 1, 1000) == 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      break;
  }
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return output;
}

winsize standardSize() {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  return size;
}

}  // namespace

long peakKilobytesOfSelf() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TerminalRun runInTerminal(const RecordedRun& recorded, std::uint32_t gameSeed, Output how) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  winsize size = standardSize();
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    run.failure = std::string("openpty: ") + std::strerror(errno);
    return run;
  }
  // Named before the fork, so both processes use the same path, and the parent's process id keeps
  // concurrent benchmarks apart.
  const std::string resultsPath = "terminal-run-" + std::to_string(getpid()) + ".bin";
  // Empties the stdio buffers so that the child does not inherit a copy of pending output.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    becomeTerminalChild(slave);
    playInTerminal(master, recorded, gameSeed, how, resultsPath);
  }
  // While the parent held this side open, the read loop would never see the terminal close.
  close(slave);
  rusage usage{};
  int status = 0;
  run.output = readUntilClosed(master, child, usage, status);
  const std::string& output = run.output;
  close(master);

  std::ifstream in(resultsPath, std::ios::binary);
  // Starts as zeros, so an absent file reads as a run that did not complete.
  std::uint64_t header[4] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  run.completed = header[0] == 1;
  run.pauseNanos = header[1];
  run.startupNanos = header[2];
  run.peakKilobytes = static_cast<long>(header[3]);
  run.nanosPerKey = readNumbers(in);
  std::getline(in, run.failure, '\0');
  in.close();
  std::remove(resultsPath.c_str());
  // Reading an empty failure text also sets the stream's fail state, so a bad stream alone does
  // not prove that results are absent; the other two tests rule out a normal finish.
  if (!in && run.failure.empty() && !run.completed) run.failure = "the child left no results";

  // Byte counts between the marks: the first stretch is the start-up, the
  // one after the last mark the shutdown.
  std::vector<std::uint64_t> stretches(1, 0);
  for (char byte : output) {
    if (byte == keyMark)
      stretches.push_back(0);
    else
      ++stretches.back();
  }
  run.startupBytes = stretches.front();
  // For "abc", mark, "de", mark, "f", mark, "xy" the stretches are 3, 2, 1, 2: start-up 3, keys 2
  // and 1, shutdown 2. Without a mark there is one stretch and the range would be invalid, hence
  // the guard.
  if (stretches.size() >= 2) run.bytesPerKey.assign(stretches.begin() + 1, stretches.end() - 1);
  if (run.completed && run.bytesPerKey.size() != recorded.keys.size()) {
    run.completed = false;
    run.failure = "the output held " + std::to_string(stretches.size() - 1) + " marks for " +
                  std::to_string(recorded.keys.size()) + " keys";
  }
  return run;
}
