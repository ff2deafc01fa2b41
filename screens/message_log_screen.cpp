// The message log screen: the messages the game flashed, newest last, a page
// of them at a time under the menu frame.
#include <algorithm>

#include "console/console.h"
#include "screens/screens.h"

namespace {

constexpr int firstLogRow = 3;
constexpr int logPageRows = 20;  // rows 3 to 22
constexpr std::size_t logLineWidth = 77;

// The heading says which messages are shown once they do not fit a page.
std::string logHeading(std::size_t first, std::size_t shown) {
  if (game.messageLog.size() <= logPageRows) return " Message Log:";
  return formatText(" Message Log: %zu-%zu of %zu", first + 1, first + shown,
                    game.messageLog.size());
}

void drawMessageLog(std::size_t first) {
  const std::size_t shown = std::min<std::size_t>(logPageRows, game.messageLog.size() - first);
  drawMenuFrame(logHeading(first, shown).c_str(), game.zone.name);
  setColor(15);
  if (game.messageLog.empty()) {
    gotoXY(1, firstLogRow);
    printText(" No messages yet.");
  }
  for (std::size_t line = 0; line < shown; ++line) {
    gotoXY(1, firstLogRow + static_cast<int>(line));
    printText(" ");
    printPlain(std::string_view(game.messageLog[first + line]).substr(0, logLineWidth - 1));
  }
}

// The first message of the last page: the newest message on the page's last row.
std::size_t lastPageStart() {
  return game.messageLog.size() - std::min<std::size_t>(logPageRows, game.messageLog.size());
}

std::size_t scrolledFirst(std::size_t first, KeyCode key) {
  switch (key) {
    case keyUp: return first - std::min<std::size_t>(first, 1);
    case keyDown: return std::min(lastPageStart(), first + 1);
    case keyPageUp: return first - std::min<std::size_t>(first, logPageRows);
    case keyPageDown: return std::min(lastPageStart(), first + logPageRows);
    default: return first;
  }
}

}  // namespace

Screen showMessageLog() {
  std::size_t first = lastPageStart();
  for (;;) {
    drawMessageLog(first);
    const KeyCode key = readKey();
    if (key == keyEscape || key == 'Q' || key == 'q') break;
    first = scrolledFirst(first, key);
  }
  clearScreen();
  eraseHeading();
  return mapScreen();
}
