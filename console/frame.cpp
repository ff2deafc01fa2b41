// ScreenFrame: the title bar on row 0, the heading on row 1 and the status bar
// on row 24 that most screens draw around their content.
#include <algorithm>

#include "console/grid.h"

namespace {

constexpr std::string_view creditText = "Brindlewick 2026";
static_assert(creditText.size() == 16);

// The status bars cover columns 1 to 78; a long name or number is cut at the
// bar's end rather than pushing the rest into the last cell and beyond.
constexpr int barEndColumn = 79;

void printInBar(std::string_view text) {
  const int room = std::max(0, barEndColumn - consoleState().cursorX);
  printPlain(text.substr(0, static_cast<std::size_t>(room)));
}

}  // namespace

void drawTitleBar() {
  gotoXY(1, 0);
  setColor(31);
  printText(" Quenmarl Ashreach! (Text version %s)   --   ESC or Q to exit, ? for help ",
            gameVersion);
}

void drawHeading(const char* text) {
  gotoXY(1, 1);
  setColor(31);
  printText("%s", text);
  setColor(15);
}

void drawZoneStatusBar(const std::string& zoneName) {
  gotoXY(1, 24);
  setColor(31);
  printInBar(formatText("Current Zone: %-20s                            %s", zoneName.c_str(),
                        creditText.data()));
  setColor(15);
}

void drawPositionBar(const char* label, const std::string& name, int x, int y, int previousX,
                     int previousY) {
  gotoXY(1, 24);
  setColor(31);
  printInBar(formatText("%s%-19s", label, name.c_str()));
  setColor(31);
  printInBar(" Pos: ");
  setColor(30);
  printInBar(formatText("%2dx,%2dy %2dxa,%2dya", x, y, previousX, previousY));
  setColor(31);
  printInBar(formatText("      %s", creditText.data()));
  setColor(15);
}

void drawMenuFrame(const char* heading, const std::string& zoneName) {
  clearScreen();
  drawTitleBar();
  drawHeading(heading);
  drawZoneStatusBar(zoneName);
}

void eraseHeading() {
  setColor(15);
  gotoXY(1, 1);
  printText("%s", "                     ");
}
