// Lines that the character sheet and the network character panel share. Each
// is drawn in white at (column, row) and is 29 cells wide when its values fit
// their fields; wider values push the right border on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The top edge with the panel's title after its first line cell.
void drawPanelTop(int column, int row, std::string_view title);
void drawPanelNameLine(int column, int row, const std::string& name);
// "│" and the label, the text in `attribute` filled to 21 cells, then `ending`
// in white: the race and class lines.
void drawPanelColouredLine(int column, int row, const char* label, int attribute, const char* text,
                           const char* ending);
// pet -1 is "None"; any other value names its petGlyphs / petNames entry.
void drawPanelPetLine(int column, int row, std::int32_t pet);
void drawPanelPointsLine(int column, int row, std::int32_t hp, std::int32_t mp, std::int32_t ac);
void drawPanelPositionLine(int column, int row, std::int32_t x, std::int32_t y);
void drawPanelNetworkLine(int column, int row, std::int32_t networkId);
void drawPanelBottom(int column, int row);
