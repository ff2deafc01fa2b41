// The console's own state: the cell grid, cursor, colour and pending key
// bytes, and the backend that presents it. Game code never touches this;
// backends and tests do.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "console/console.h"

struct Cell {
  std::uint8_t ch = ' ';  // code page 437 byte
  std::uint8_t attr = 7;  // background * 16 + foreground
  bool operator==(const Cell&) const = default;
};

using CellGrid = std::array<Cell, screenWidth * screenHeight>;

// What shows the grid and supplies keys. One is installed at a time.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the grid; called before every blocking key read, pause and exit.
  virtual void present(const CellGrid& cells, int cursorX, int cursorY, bool cursorVisible) = 0;
  // Blocks for the next key press and appends its bytes to `bytes`.
  virtual void readKeyBytes(std::deque<std::uint8_t>& bytes) = 0;
  virtual void sleepMilliseconds(int milliseconds) = 0;
  virtual void setTitle(const char* title) = 0;
  // Restores whatever it changed and ends the program.
  [[noreturn]] virtual void end(int exitCode) = 0;
};

struct ConsoleState {
  CellGrid cells{};
  int cursorX = 0;
  int cursorY = 0;
  std::uint8_t attribute = 7;
  bool cursorVisible = true;
  bool pastEnd = false;                  // the last cell was written: text is cut until a move
  std::deque<std::uint8_t> pendingKeys;  // bytes of a key press not yet read
  std::string title;
  std::string farewell;  // code page 437 text for the normal screen at the end
  LeaveHandler leaveHandler = nullptr;
  bool leaving = false;  // the handler runs; requests meanwhile wait
  ConsoleBackend* backend = nullptr;
};

ConsoleState& consoleState();
void installBackend(ConsoleBackend* backend);
// Returns the console to its launch state (blank grid, attribute 7, home).
void resetConsole();

inline Cell& cellAt(int column, int row) {
  return consoleState().cells[static_cast<std::size_t>(row * screenWidth + column)];
}
// Presents the grid through the backend, if one is installed.
void presentConsole();
