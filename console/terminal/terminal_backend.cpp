// The curses backend. curses keeps the terminal's modes, the keys and the
// too-small notice; the game's screen goes out through the game's own update
// writer, which sends only what changed and knows where the terminal's pen
// and cursor stand. The 80x25 screen sits in the middle of a larger window; a
// smaller one shows a notice and holds the game's keys back until it is large
// enough again.
#include "console/terminal/terminal_backend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/grid.h"
#include "console/terminal/cell_painter.h"
#include "console/terminal/cp437.h"
#include "console/terminal/curses_wide.h"
#include "console/terminal/key_decoding.h"
#include "console/terminal/present_seam.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_capabilities.h"
#include "console/terminal/update_writer.h"
#include "console/terminal/window_title.h"

namespace {

constexpr std::string_view leaveHint = "Q or Esc leaves the game";
// Failed reads in a row that mean the terminal is gone.
constexpr int deadTerminalReads = 3;

PresentDrawer presentDrawer = nullptr;  // the benchmark's, when it has put one in

void appendMultibyte(std::string& text, char32_t glyph) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
  if (length != static_cast<std::size_t>(-1)) text.append(bytes, length);
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the terminal is gone; the next read tells
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

class TerminalBackend : public ConsoleBackend {
 public:
  TerminalBackend(bool unicode, ColourDepth depth, bool lineFeedReturns)
      : painter_(unicode, depth), unicode_(unicode) {
    terminal_.capabilities = currentCapabilities(lineFeedReturns);
    terminal_.glyphs = painter_.glyphTable();
    terminal_.depth = depth;
    keepMarginsBlack();
    // The first screen is drawn by the first present, and curses's own start
    // (the alternate screen, the clear) goes out with it.
    arrange();
    if (tooSmall_) draw();
  }

  void present(const CellGrid& cells, int cursorX, int cursorY, bool cursorVisible) override;
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override;
  void sleepMilliseconds(int milliseconds) override;
  void setTitle(const char* title) override;
  [[noreturn]] void end(int exitCode) override;
  void attendSignals();

 private:
  void arrange();
  void layOut();
  void showNotice();
  static bool leavesNotice(const KeyBytes& key);
  void suspend();
  void resume();
  void showFarewell() const;
  void keepMarginsBlack();
  void followTerminalSize();
  void draw();
  void drawNotice();
  void drawThroughWriter();
  void showCursor(bool visible);
  KeyBytes readAfterEscape();

  CellPainter painter_;
  bool unicode_;
  TerminalDescription terminal_;
  WriterState writer_;
  CellGrid latest_{};  // the grid as last presented
  int cursorX_ = 0;
  int cursorY_ = 0;
  bool cursorVisible_ = true;
  bool haveGrid_ = false;
  CellGrid drawn_{};  // what stdscr holds of the grid
  bool drawnValid_ = false;
  int originX_ = 0;
  int originY_ = 0;
  bool tooSmall_ = false;
  int cursorState_ = -1;      // as last given to curs_set
  bool keypadOn_ = false;     // keypad mode, asked for by the first key read
  std::string pendingTitle_;  // the title's bytes, sent with the next update
  int failedReads_ = 0;
};

std::unique_ptr<TerminalBackend> backend;

// Acts on the signals noted since the last look: the game ends, or the
// terminal is given up for a stop and taken back after it.
void TerminalBackend::attendSignals() {
  if (int signalNumber = takeTerminationSignal()) {
    if (signalKeepsGame(signalNumber)) end(leaveGame(signalNumber));
    restoreTerminal();
    dieBySignal(signalNumber);
  }
  if (takeStopRequest()) suspend();
  if (takeContinued()) resume();
}

// A game with no shell to continue it is not stopped at all; either way the
// game takes the terminal back as soon as it runs again.
void TerminalBackend::suspend() {
  endwin();
  stopAsTheStopKeyWould();
  takeContinued();
  resume();
}

// Whoever had the terminal meanwhile may have changed its modes; the game's
// modes, keypad mode and screen come back at once, not with the next key.
void TerminalBackend::resume() {
  if (!cursesActive) return;
  reset_prog_mode();
  if (keypadOn_) {
    keypad(stdscr, FALSE);
    keypad(stdscr, TRUE);
  }
  cursorState_ = -1;
  // The first read after a stop may fail once; that is no vanished terminal.
  failedReads_ = 0;
  layOut();
}

void TerminalBackend::showNotice() {
  const std::string sizes =
      "80x25 needed, this terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  const int top = std::max(0, LINES / 2 - 1);
  int row = top;
  for (std::string_view line : {std::string_view(sizes), leaveHint}) {
    if (row >= LINES) break;
    const int length = std::min<int>(static_cast<int>(line.size()), COLS);
    mvwaddnstr(stdscr, row++, std::max(0, (COLS - length) / 2), line.data(), length);
  }
}

bool TerminalBackend::leavesNotice(const KeyBytes& key) {
  if (key.count != 1) return false;
  return key.bytes[0] == 'q' || key.bytes[0] == 'Q' || key.bytes[0] == keyEscape;
}

// Pair 0 is the terminal's own colours; what lies around the game's screen in
// a larger window stays the black of the game's own blanks.
void TerminalBackend::keepMarginsBlack() {
  // Only the colour: curses adds the background's attributes to every cell.
  const cchar_t painted = painter_.paint({' ', 15});
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attrs = 0;
  short pair = 0;
  int extendedPair = 0;
  if (getcchar(&painted, text, &attrs, &pair, &extendedPair) == ERR) return;
  cchar_t blank{};
  setcchar(&blank, L" ", 0, pair, &extendedPair);
  wbkgrndset(stdscr, &blank);
}

void TerminalBackend::layOut() {
  arrange();
  draw();
}

// Where the grid goes in the window, or the notice when it does not fit; the
// screen is drawn anew from nothing next time.
void TerminalBackend::arrange() {
  tooSmall_ = LINES < screenHeight || COLS < screenWidth;
  werase(stdscr);
  clearok(curscr, TRUE);
  drawnValid_ = false;
  if (tooSmall_) {
    showNotice();
  } else {
    originX_ = (COLS - screenWidth) / 2;
    originY_ = (LINES - screenHeight) / 2;
  }
}

// A hidden cursor need not be moved after an update.
void TerminalBackend::showCursor(bool visible) {
  const int state = visible ? 1 : 0;
  if (state == cursorState_) return;
  curs_set(state);
  leaveok(stdscr, visible ? FALSE : TRUE);
  cursorState_ = state;
}

// curses notices a new size only when a read is interrupted by it; a size
// change that came with a key, or between two reads, is caught here.
void TerminalBackend::followTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resizeterm(size.ws_row, size.ws_col);
  layOut();
}

void TerminalBackend::draw() {
  if (tooSmall_ || !haveGrid_)
    drawNotice();
  else
    drawThroughWriter();
}

// The too-small notice, or nothing before the first grid, through curses.
void TerminalBackend::drawNotice() {
  showCursor(false);
  wnoutrefresh(stdscr);
  doupdate();
  writer_ = {};
  writeAll(std::exchange(pendingTitle_, {}));
}

int discardByte(int byte) { return byte; }

// curses never sees the cells: after a new layout it has cleared the
// terminal and has nothing more to send, and stdscr stays untouched so that
// reading a key sends nothing either.
void TerminalBackend::drawThroughWriter() {
  if (!drawnValid_) {
    wnoutrefresh(stdscr);
    doupdate();
    writer_ = {};
  }
  terminal_.place = {COLS, LINES, originX_, originY_};
  if (!cursorVisible_) showCursor(false);
  // A new title goes out in the same write, before the update; the update
  // then knows nothing of the pen or the cursor, which a status line moves.
  std::string bytes = std::exchange(pendingTitle_, {});
  if (!bytes.empty()) writer_ = {};
  PresentWork work{terminal_, writer_,
                   painter_,  drawnValid_ ? &drawn_ : nullptr,
                   latest_,   {cursorVisible_, cursorX_, cursorY_}};
  const PresentOutput output =
      presentDrawer != nullptr
          ? presentDrawer(work)
          : PresentOutput{encodeUpdate(terminal_, work.shown, latest_, work.cursor, writer_)};
  bytes += output.bytes;
  writeAll(bytes);
  drawn_ = latest_;
  drawnValid_ = true;
  showCursor(cursorVisible_);
  // The pen is the writer's now: curses is told it is not its normal one, so
  // that its own next output (the end, a stop, the notice) resets it first.
  if (!output.throughCurses) vid_puts(A_BOLD, 0, nullptr, discardByte);
}

void TerminalBackend::present(const CellGrid& cells, int cursorX, int cursorY, bool cursorVisible) {
  attendSignals();
  if (!cursesActive) return;
  latest_ = cells;
  cursorX_ = cursorX;
  cursorY_ = cursorY;
  cursorVisible_ = cursorVisible;
  haveGrid_ = true;
  draw();
}

// Reads what follows an Esc. curses has already waited the Esc delay after
// it, so whatever came with the Esc is at hand at once; a sequence once begun
// gets the delay again for each further byte.
KeyBytes TerminalBackend::readAfterEscape() {
  std::u32string following;
  EscapeDecoding decoding;
  while (decoding.outcome == EscapeOutcome::needMore) {
    wtimeout(stdscr, following.empty() ? 0 : get_escdelay());
    wint_t next = 0;
    const int result = wget_wch(stdscr, &next);
    if (result == KEY_CODE_YES && next == KEY_RESIZE) {
      ungetch(KEY_RESIZE);
      decoding = decodeEscape(following, true);
    } else if (result == KEY_CODE_YES) {
      decoding = {EscapeOutcome::dropped, {}};  // Alt with a key curses knows
    } else if (result == ERR) {
      decoding = decodeEscape(following, true);
    } else {
      following.push_back(static_cast<char32_t>(next));
      decoding = decodeEscape(following, false);
    }
  }
  wtimeout(stdscr, -1);
  return decoding.outcome == EscapeOutcome::key ? decoding.key : KeyBytes{};
}

void TerminalBackend::readKeyBytes(std::deque<std::uint8_t>& bytes) {
  // The keys' table is built when the first key is wanted, after the first
  // screen: it is the costliest step of curses's start.
  if (!keypadOn_) keypadOn_ = keypad(stdscr, TRUE) == OK;
  for (;;) {
    attendSignals();
    if (!cursesActive) std::exit(0);
    wint_t value = 0;
    followTerminalSize();
    errno = 0;
    const int arrivalsBefore = signalArrivals();
    const int result = wget_wch(stdscr, &value);
    if (result == ERR) {
      const bool interrupted = errno == EINTR || signalArrivals() != arrivalsBefore;
      attendSignals();
      if (interrupted) continue;
      // The terminal is gone without a word: that is a hang-up.
      if (++failedReads_ >= deadTerminalReads) end(leaveGame(SIGHUP));
      continue;
    }
    failedReads_ = 0;
    const bool isKeyCode = result == KEY_CODE_YES;
    if (isKeyCode && value == KEY_RESIZE) {
      layOut();
      continue;
    }
    const KeyBytes decoded = !isKeyCode && value == keyEscape
                                 ? readAfterEscape()
                                 : decodeKey({isKeyCode, static_cast<std::uint32_t>(value)});
    if (tooSmall_) {
      if (leavesNotice(decoded)) end(leaveGame(0));
      continue;
    }
    if (decoded.count == 0) continue;
    for (int i = 0; i < decoded.count; ++i)
      bytes.push_back(decoded.bytes[static_cast<std::size_t>(i)]);
    return;
  }
}

void TerminalBackend::sleepMilliseconds(int milliseconds) {
  attendSignals();
  if (milliseconds > 0) napms(milliseconds);
  attendSignals();
}

// The title waits for the next present, to go out with the screen.
void TerminalBackend::setTitle(const char* title) {
  if (!cursesActive || title == nullptr) return;
  pendingTitle_ = windowTitleSequence(title);
}

void TerminalBackend::end(int exitCode) {
  restoreTerminal();
  showFarewell();
  std::exit(exitCode);
}

// The farewell's bytes are code page 437 glyphs like the game's cells, and
// none reaches the terminal as a control byte.
void TerminalBackend::showFarewell() const {
  const std::string& farewell = consoleState().farewell;
  if (farewell.empty()) return;
  std::string text;
  for (char c : farewell) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\n')
      text.push_back('\n');
    else if (unicode_)
      appendMultibyte(text, byte == 0 ? U' ' : cp437ToUnicode(byte));
    else
      text.push_back(asciiStandIn(byte));
  }
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void installTerminalBackend(bool unicode, ColourDepth depth, bool lineFeedReturns) {
  backend = std::make_unique<TerminalBackend>(unicode, depth, lineFeedReturns);
  installBackend(backend.get());
}

void setPresentDrawer(PresentDrawer drawer) { presentDrawer = drawer; }
