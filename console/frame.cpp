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
  setColor(colour::bar);
  printText(" Quenmarl Ashreach! (Text version %s)   --   ESC or Q to exit, ? for help ",
            gameVersion);
}

void drawHeading(const char* text) {
  gotoXY(1, 1);
  setColor(colour::bar);
  printText("%s", text);
  setColor(colour::text);
}

void drawZoneStatusBar(const std::string& zoneName) {
  gotoXY(1, 24);
  setColor(colour::bar);
  printInBar(formatText("Current Zone: %-20s                            %s", zoneName.c_str(),
                        creditText.data()));
  setColor(colour::text);
}

void drawPositionBar(const char* label, const std::string& name, int x, int y, int previousX,
                     int previousY) {
  gotoXY(1, 24);
  setColor(colour::bar);
  printInBar(formatText("%s%-19s", label, name.c_str()));
  printInBar(" Pos: ");
  setColor(colour::barFigures);
  printInBar(formatText("%2dx,%2dy %2dxa,%2dya", x, y, previousX, previousY));
  setColor(colour::bar);
  printInBar(formatText("      %s", creditText.data()));
  setColor(colour::text);
}

void drawMenuFrame(const char* heading, const std::string& zoneName) {
  clearScreen();
  drawTitleBar();
  drawHeading(heading);
  drawZoneStatusBar(zoneName);
}

void eraseHeading() {
  setColor(colour::text);
  printAt(1, 1, "%s", "                     ");
}

void drawBoxTop(int column, int row, int inner, std::string_view title) {
  gotoXY(column, row);
  std::string edge = "\xDA";
  if (!title.empty()) edge += '\xC4';
  edge += title;
  const std::size_t lineCells = static_cast<std::size_t>(std::max(inner, 0));
  edge.resize(std::max(edge.size(), lineCells + 1), '\xC4');
  printPlain(edge + '\xBF');
}

void drawBoxBottom(int column, int row, int inner) {
  gotoXY(column, row);
  printPlain('\xC0' + std::string(static_cast<std::size_t>(std::max(inner, 0)), '\xC4') + '\xD9');
}
