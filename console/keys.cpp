// Key input: one queue of key bytes, filled a key press at a time by the
// backend. Extended keys arrive as a prefix byte and a second code.
#include <cctype>

#include "console/grid.h"

namespace {

std::uint8_t nextByte() {
  ConsoleState& console = consoleState();
  while (console.pendingKeys.empty()) {
    presentConsole();
    if (!console.backend) endProgram(0);
    console.backend->readKeyBytes(console.pendingKeys);
  }
  std::uint8_t byte = console.pendingKeys.front();
  console.pendingKeys.pop_front();
  return byte;
}

}  // namespace

KeyCode readKey() {
  std::uint8_t byte = nextByte();
  if (isKeyPrefix(byte)) return 256 + nextByte();
  return byte;
}

int readKeyUpper() {
  std::uint8_t byte = nextByte();
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
  return byte;
}

void waitKey() { nextByte(); }

// A small line editor drawn on the grid: echo, Backspace, Esc clears the line,
// Enter ends it. Leading blanks and empty lines are skipped; the word ends at
// the first blank and the rest of the line is dropped.
void readWord(std::string& word, std::size_t maxLength) {
  ConsoleState& console = consoleState();
  for (;;) {
    std::string line;
    const int startX = console.cursorX;
    const int startY = console.cursorY;
    for (;;) {
      std::uint8_t byte = nextByte();
      if (isKeyPrefix(byte)) {
        nextByte();  // an extended key types nothing
      } else if (byte == keyEnter || byte == '\n') {
        break;
      } else if (byte == keyBackspace || byte == keyRubout) {
        if (line.empty()) continue;
        line.pop_back();
        gotoXY(console.cursorX > 0 ? console.cursorX - 1 : 0, console.cursorY);
        printPlain(" ");
        gotoXY(console.cursorX - 1, console.cursorY);
      } else if (byte == keyEscape) {
        gotoXY(startX, startY);
        printPlain(std::string(line.size(), ' '));
        gotoXY(startX, startY);
        line.clear();
      } else if (byte >= ' ' || byte == '\t') {
        // The edited line stays on its row.
        if (console.cursorX >= screenWidth - 1) continue;
        line.push_back(byte == '\t' ? ' ' : static_cast<char>(byte));
        printPlain(std::string_view(&line.back(), 1));
      }
    }
    printLine("");
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    std::size_t end = line.find(' ', first);
    word = line.substr(first, std::min(end, line.size()) - first);
    if (word.size() > maxLength) word.resize(maxLength);
    return;
  }
}
