// The terminal's settings and file flags at start, put back on every way
// out: a normal end, an error, or a signal (whose handler does only what is
// safe there, then dies of the signal as it would have).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "client/connect.h"

namespace {

termios shellMode{};
bool haveShellMode = false;
int shellFlags = -1;
volatile sig_atomic_t raw = 0;

// Plain pen, cursor shown, main screen: what a game's output may have changed.
constexpr char resetSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";

void onSignal(int signal) {
  if (raw || haveShellMode) {
    [[maybe_unused]] const auto written =
        ::write(STDOUT_FILENO, resetSequence, sizeof resetSequence - 1);
  }
  restoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void keepTerminalState() {
  haveShellMode = ::tcgetattr(STDIN_FILENO, &shellMode) == 0;
  shellFlags = ::fcntl(STDIN_FILENO, F_GETFL);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void restoreTerminal() {
  if (haveShellMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &shellMode);
  // The game's socket reads the terminal without blocking, which the shell
  // after us must not inherit.
  if (shellFlags != -1) ::fcntl(STDIN_FILENO, F_SETFL, shellFlags);
  raw = 0;
}

void enterRawMode() {
  if (!haveShellMode) return;
  termios mode = shellMode;
  ::cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  raw = 1;
  // The game draws on the other screen, so the shell's comes back after it.
  constexpr char otherScreen[] = "\x1b[?1049h";
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, otherScreen, sizeof otherScreen - 1);
}

void leaveRawMode() {
  constexpr char plainPen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, plainPen, sizeof plainPen - 1);
  restoreTerminal();
}

std::pair<int, int> terminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return {80, 25};
  return {size.ws_col, size.ws_row};
}
