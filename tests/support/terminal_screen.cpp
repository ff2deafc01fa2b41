// The screen model's cells: reading them back, and the edits the decoded
// output makes (printing, erasing, scrolling, moving, switching screens).
#include "support/terminal_screen.h"

#include <algorithm>
#include <cstdio>

#include "support/xterm_codes.h"

namespace {

// The DEC special graphics set, for 0x60-0x7E while it is selected.
constexpr std::u32string_view decGraphics = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";

}  // namespace

// `otherCells_` copies `cells_`, so `cells_` must be declared before it in the class.
TerminalScreen::TerminalScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)),
      otherCells_(cells_),
      bottom_(rows - 1) {}

const ScreenCell& TerminalScreen::cell(int column, int row) const {
  return cells_.at(static_cast<std::size_t>(row * columns_ + column));
}

// Unchecked, unlike cell(): callers keep the column and row inside the grid.
ScreenCell& TerminalScreen::at(int column, int row) {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

ScreenCell TerminalScreen::blank() const {
  // Erasing fills with the current background, as xterm's bce does.
  ScreenCell cell;
  cell.foreground = cursor_.pen.foreground;
  cell.background = cursor_.pen.background;
  return cell;
}

std::string TerminalScreen::rowText(int row, int column, int length) const {
  std::string text;
  for (int x = column; x < column + length && x < columns_; ++x)
    text += utf8Text(cell(x, row).glyph);
  return text;
}

std::string TerminalScreen::rowText(int row) const { return rowText(row, 0, columns_); }

// Searches row by row, so text that wraps onto a second row is not found.
bool TerminalScreen::contains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row)
    if (rowText(row).find(text) != std::string::npos) return true;
  return false;
}

std::string TerminalScreen::dump() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    text += label + rowText(row) + "|\n";
  }
  return text;
}

// The decoder's state lives in members, so a sequence or a UTF-8 character may be split between
// two calls.
void TerminalScreen::feed(std::string_view bytes) {
  for (char value : bytes) byte(static_cast<std::uint8_t>(value));
}

// Keeps the top left part that fits both sizes. Both sizes must be at least 1, or the clamp in
// moveTo() has no valid range.
void TerminalScreen::resize(int columns, int rows) {
  auto resized = [&](const std::vector<ScreenCell>& old) {
    std::vector<ScreenCell> cells(static_cast<std::size_t>(columns * rows));
    for (int row = 0; row < std::min(rows, rows_); ++row)
      for (int column = 0; column < std::min(columns, columns_); ++column)
        cells[static_cast<std::size_t>(row * columns + column)] =
            old[static_cast<std::size_t>(row * columns_ + column)];
    return cells;
  };
  // Both grids are converted while `columns_` and `rows_` still hold the old size, which the copy
  // needs to find old cells.
  cells_ = resized(cells_);
  otherCells_ = resized(otherCells_);
  columns_ = columns;
  rows_ = rows;
  top_ = 0;
  bottom_ = rows - 1;
  moveTo(cursor_.column, cursor_.row);
}

void TerminalScreen::print(char32_t glyph) {
  // The table starts at 0x60, so 'q' (0x71) takes entry 17, a horizontal line.
  if (cursor_.lineDrawing && glyph >= 0x60 && glyph <= 0x7E) glyph = decGraphics[glyph - 0x60];
  // The wrap is put off until another glyph comes. On 80 columns the 80th glyph leaves the cursor
  // at column 79, so a CR and LF after it give no extra empty line.
  if (cursor_.pendingWrap && autoWrap_) {
    cursor_.column = 0;
    lineFeed();
  }
  if (insertMode_) {
    for (int x = columns_ - 1; x > cursor_.column; --x) at(x, cursor_.row) = at(x - 1, cursor_.row);
  }
  ScreenCell& target = at(cursor_.column, cursor_.row);
  // The pen brings the colours and attributes; its own glyph is replaced next.
  target = cursor_.pen;
  target.glyph = glyph;
  lastGlyph_ = glyph;
  if (cursor_.column == columns_ - 1)
    cursor_.pendingWrap = autoWrap_;
  else
    ++cursor_.column;
}

// Scrolls just the region, and only from the bottom margin. Below the region the cursor stops at
// the last row without scrolling.
void TerminalScreen::lineFeed() {
  cursor_.pendingWrap = false;
  if (cursor_.row == bottom_)
    scrollUp(top_, bottom_, 1);
  else if (cursor_.row < rows_ - 1)
    ++cursor_.row;
}

void TerminalScreen::moveTo(int column, int row) {
  cursor_.column = std::clamp(column, 0, columns_ - 1);
  cursor_.row = std::clamp(row, 0, rows_ - 1);
  cursor_.pendingWrap = false;
}

// `to` is inclusive, and both ends are clipped to the row.
void TerminalScreen::eraseCells(int row, int from, int to) {
  for (int x = std::max(0, from); x <= std::min(to, columns_ - 1); ++x) at(x, row) = blank();
}

void TerminalScreen::scrollUp(int top, int bottom, int count) {
  // A larger count would do no more than blank the region.
  count = std::min(count, bottom - top + 1);
  // Goes down the rows so that each source is read before it is overwritten: for rows 0 to 4 and
  // count 2, row 0 takes row 2, row 2 takes row 4, and rows 3 and 4 become blank.
  for (int row = top; row <= bottom; ++row)
    for (int x = 0; x < columns_; ++x)
      at(x, row) = row + count <= bottom ? at(x, row + count) : blank();
}

void TerminalScreen::scrollDown(int top, int bottom, int count) {
  count = std::min(count, bottom - top + 1);
  // Goes up the rows for the same reason, as here the sources lie above.
  for (int row = bottom; row >= top; --row)
    for (int x = 0; x < columns_; ++x)
      at(x, row) = row - count >= top ? at(x, row - count) : blank();
}

void TerminalScreen::switchScreen(bool alternate) {
  // Asking twice for the same screen must not swap again, or the wrong grid would show. Cursor and
  // margins are shared by both.
  if (alternate == alternate_) return;
  std::swap(cells_, otherCells_);
  alternate_ = alternate;
}
