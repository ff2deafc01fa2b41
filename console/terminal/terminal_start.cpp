// The terminal backend's start and end: the checks, the locale, the signal
// handlers, curses and its modes before the backend object takes over
// (terminal_backend.cpp), and the terminal given back at the end.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal/curses_wide.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_backend.h"
#include "console/terminal/terminal_capabilities.h"
#include "console/terminal/terminal_kind.h"

bool cursesActive = false;

namespace {

// Long enough for the rest of a key's sequence, which a terminal sends in one
// write; short enough that a bare Esc acts at once.
constexpr int escapeDelayMilliseconds = 20;

bool utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Raw input, but with the terminal's signal keys: Ctrl-C interrupts, Ctrl-Z
// suspends, as in any other program. A signal key keeps what was typed
// before it (curses's intrflush off), set in the same change.
void enterRawModeWithSignals() {
  raw();
  noecho();
  nonl();
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_lflag |= ISIG | NOFLSH;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  def_prog_mode();
}

// What the crash handler writes to leave the full-screen mode.
std::string resetSequence() {
  std::string sequence;
  for (const char* name : {"sgr0", "rmkx", "cnorm", "rmcup"}) sequence += capabilityText(name);
  return sequence;
}

// TERM is the user's text: no byte of it reaches the terminal as a control.
std::string unusableTerminalMessage() {
  const char* term = std::getenv("TERM");
  std::string name = term ? term : "";
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return "cannot use the terminal type \"" + name + "\"";
}

// Every cell of the game is drawn in a colour pair of its own, so pair 0 can
// be the terminal's own colours: curses ends each update by returning to
// pair 0, and to the terminal's own colours that is one short reset instead
// of a reset and two colour changes.
ColourDepth colourDepth() {
  if (!has_colors() || start_color() == ERR) return ColourDepth::none;
  use_default_colors();
  return COLORS >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
}

}  // namespace

bool startTerminalBackend(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  // The player's character set is all the game takes of the locale: numbers
  // keep their decimal point, and no other part is worth its loading time.
  std::setlocale(LC_CTYPE, "");
  termios shellMode{};
  tcgetattr(STDIN_FILENO, &shellMode);

  installSignalHandlers();
  SCREEN* const screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr || !terminalCanShowTheGame()) {
    // Nothing has been sent yet (curses keeps its output until a refresh),
    // but the terminal's modes are set already.
    if (screen != nullptr) {
      reset_shell_mode();
      delscreen(screen);
    }
    error = unusableTerminalMessage();
    return false;
  }
  cursesActive = true;
  prepareCrashRestore(shellMode, resetSequence());
  armCrashRestore(true);
  std::atexit(restoreTerminal);

  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(escapeDelayMilliseconds);
  enterRawModeWithSignals();
  // An update goes out whole in one write: curses would otherwise flush and
  // look for typed keys every few rows.
  typeahead(-1);

  const ColourDepth depth = colourDepth();
  termios output{};
  const bool lineFeedReturns = tcgetattr(STDOUT_FILENO, &output) == 0 &&
                               (output.c_oflag & OPOST) != 0 && (output.c_oflag & ONLCR) != 0;
  installTerminalBackend(utf8Locale(), depth, lineFeedReturns);
  return true;
}

void restoreTerminal() {
  if (!cursesActive) return;
  cursesActive = false;
  armCrashRestore(false);
  endwin();
}
