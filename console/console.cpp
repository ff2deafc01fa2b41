// Console primitives over the cell grid, with the semantics of a text-mode
// console: refused moves outside the buffer, wrapping at column 79 and
// scrolling past the last cell.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/grid.h"

namespace {

ConsoleState console;

bool insideScreen(int column, int row) {
  return column >= 0 && column < screenWidth && row >= 0 && row < screenHeight;
}

void scrollUp() {
  auto& cells = console.cells;
  std::copy(cells.begin() + screenWidth, cells.end(), cells.begin());
  for (int column = 0; column < screenWidth; ++column)
    cellAt(column, screenHeight - 1) = Cell{' ', console.attribute};
}

void newLine() {
  console.cursorX = 0;
  if (++console.cursorY >= screenHeight) {
    scrollUp();
    console.cursorY = screenHeight - 1;
  }
}

// Writing the screen's last cell scrolls only once more text follows, so a
// glyph drawn there does not push the whole screen up.
void completePendingWrap() {
  if (!console.wrapPending) return;
  console.wrapPending = false;
  newLine();
}

void putByte(std::uint8_t byte) {
  completePendingWrap();
  cellAt(console.cursorX, console.cursorY) = Cell{byte, console.attribute};
  if (console.cursorX == screenWidth - 1 && console.cursorY == screenHeight - 1)
    console.wrapPending = true;
  else if (++console.cursorX >= screenWidth)
    newLine();
}

// Writes formatted output. Line breaks move the cursor only in the last
// `breaks` bytes, the ones the format itself ends with; a line-break byte
// anywhere else came from an argument (a name from a file, say) and is a glyph.
void writeText(std::string_view text, std::size_t breaks) {
  const std::size_t breaksFrom = text.size() - std::min(breaks, text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    completePendingWrap();
    if (i >= breaksFrom && c == '\n')
      newLine();
    else if (i >= breaksFrom && c == '\r')
      console.cursorX = 0;
    else
      putByte(static_cast<std::uint8_t>(c));
  }
}

std::size_t trailingLineBreaks(std::string_view format) {
  const std::size_t last = format.find_last_not_of("\r\n");
  return last == std::string_view::npos ? format.size() : format.size() - last - 1;
}

}  // namespace

ConsoleState& consoleState() { return console; }

void installBackend(ConsoleBackend* backend) { console.backend = backend; }

void resetConsole() {
  ConsoleBackend* backend = console.backend;
  console = ConsoleState{};
  console.cells.fill(Cell{' ', 7});
  console.backend = backend;
}

void presentConsole() {
  if (console.backend)
    console.backend->present(console.cells, console.cursorX, console.cursorY,
                             console.cursorVisible);
}

void clearScreen() {
  console.wrapPending = false;
  console.cells.fill(Cell{' ', console.attribute});
  console.cursorX = 0;
  console.cursorY = 0;
}

void gotoXY(int column, int row) {
  if (!insideScreen(column, row)) return;
  console.wrapPending = false;
  console.cursorX = column;
  console.cursorY = row;
}

void setColor(int attribute) { console.attribute = static_cast<std::uint8_t>(attribute); }

void printText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  char small[256];
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    va_end(copy);
    writeText(std::string_view(small, static_cast<std::size_t>(length)),
              trailingLineBreaks(format));
    return;
  }
  std::vector<char> large(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, copy);
  va_end(copy);
  writeText(std::string_view(large.data(), static_cast<std::size_t>(length)),
            trailingLineBreaks(format));
}

void printPlain(std::string_view text) {
  for (char c : text) putByte(static_cast<std::uint8_t>(c));
}

void printLine(std::string_view text) {
  printPlain(text);
  completePendingWrap();
  newLine();
}

void pause(int milliseconds) {
  presentConsole();
  if (console.backend) console.backend->sleepMilliseconds(milliseconds);
}

void hideCursor() { console.cursorVisible = false; }

void setConsoleTitle(const char* title) {
  console.title = title;
  if (console.backend) console.backend->setTitle(title);
}

void endProgram(int exitCode) {
  presentConsole();
  if (console.backend) console.backend->end(exitCode);
  std::exit(exitCode);
}
