// Console primitives over the cell grid, with the semantics of a text-mode
// console: refused moves outside the buffer and wrapping at column 79; text
// that would pass the last cell is cut there, so nothing drawn scrolls the
// screen away.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/grid.h"

namespace {

ConsoleState console;

bool insideScreen(int column, int row) {
  return column >= 0 && column < screenWidth && row >= 0 && row < screenHeight;
}

// A line break on the last row has no row to go to: what follows is cut
// until the cursor is moved.
void newLine() {
  if (console.cursorY == screenHeight - 1) {
    console.pastEnd = true;
    return;
  }
  console.cursorX = 0;
  ++console.cursorY;
}

// Once the screen's last cell is written, the cursor stays on it and further
// text is dropped.
void putByte(std::uint8_t byte) {
  if (console.pastEnd) return;
  cellAt(console.cursorX, console.cursorY) = Cell{byte, console.attribute};
  if (console.cursorX == screenWidth - 1 && console.cursorY == screenHeight - 1)
    console.pastEnd = true;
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
    if (console.pastEnd) return;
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
  console.pastEnd = false;
  console.cells.fill(Cell{' ', console.attribute});
  console.cursorX = 0;
  console.cursorY = 0;
}

void gotoXY(int column, int row) {
  if (!insideScreen(column, row)) return;
  console.pastEnd = false;
  console.cursorX = column;
  console.cursorY = row;
}

void setColor(int attribute) { console.attribute = static_cast<std::uint8_t>(attribute); }

namespace {

std::string formatArguments(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, copy);
  }
  va_end(copy);
  return text;
}

}  // namespace

std::string formatText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatArguments(format, args);
  va_end(args);
  return text;
}

void printText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatArguments(format, args);
  va_end(args);
  writeText(text, trailingLineBreaks(format));
}

void printPlain(std::string_view text) {
  for (char c : text) putByte(static_cast<std::uint8_t>(c));
}

void printLine(std::string_view text) {
  printPlain(text);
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
