#include "screens/panel_lines.h"

#include "console/console.h"
#include "game/game.h"

namespace {

constexpr int panelInnerWidth = 27;  // between the corners

}  // namespace

void drawPanelTop(int column, int row, std::string_view title) {
  drawBoxTop(column, row, panelInnerWidth, title);
}

// The box characters are cp437 bytes; a literal is split after one that a
// hex digit (C, E, A) follows, so that the digit is not read into the escape.

void drawPanelNameLine(int column, int row, const std::string& name) {
  setColor(colour::text);
  printAt(column, row, "\xB3Name : %-20s\xB3", name.c_str());
}

void drawPanelColouredLine(int column, int row, const char* label, int attribute, const char* text,
                           const char* ending) {
  setColor(colour::text);
  printAt(column, row, "\xB3%s", label);
  setColor(attribute);
  printText(" %-20s", text);
  setColor(colour::text);
  printText("%s", ending);
}

void drawPanelPetLine(int column, int row, std::int32_t pet) {
  setColor(colour::text);
  gotoXY(column, row);
  if (pet == -1)
    printText("\xB3Pet  : None                \xB3");
  else
    printText("\xB3Pet  : %-1s %-18s\xB3", tableEntry(petGlyphs, pet), tableEntry(petNames, pet));
}

void drawPanelPointsLine(int column, int row, std::int32_t hp, std::int32_t mp, std::int32_t ac) {
  setColor(colour::text);
  printAt(column, row, "\xB3HP: %-5d MP: %-5d AC: %-3d\xB3", hp, mp, ac);
}

void drawPanelPositionLine(int column, int row, std::int32_t x, std::int32_t y) {
  setColor(colour::text);
  printAt(column, row, "\xB3X: %-2d Y:%-2d                 \xB3", x, y);
}

void drawPanelNetworkLine(int column, int row, std::int32_t networkId) {
  setColor(colour::text);
  printAt(column, row, "\xB3Network ID: %-3d            \xB3", networkId);
}

void drawPanelBottom(int column, int row) {
  setColor(colour::text);
  drawBoxBottom(column, row, panelInnerWidth);
}
