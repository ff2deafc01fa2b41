// The byte floor: the fewest bytes an xterm-256color needs to turn the screen
// before a key into the screen after it. Changed cells are visited in reading
// order; each is reached by the cheapest cursor move (absolute, relative, or
// writing through the unchanged cells between), the colour is sent only where
// it changes and only the half that changes, and a row that ends in blanks may
// be erased to its end. A cleared screen is also priced as an erase and a
// draw of every cell that is not blank. Glyphs are code page 437 in UTF-8.
#include <algorithm>
#include <string>

#include "bench/bench.h"
#include "console/terminal/colours.h"
#include "console/terminal/cp437.h"

namespace {

std::uint64_t utf8Length(std::uint8_t byte) {
  const char32_t value = cp437ToUnicode(byte);
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  return value < 0x10000 ? 3 : 4;
}

std::uint64_t digits(int number) { return std::to_string(number).size(); }

const Cell& at(const CellGrid& cells, int column, int row) {
  return cells[static_cast<std::size_t>(row * screenWidth + column)];
}

bool blank(const Cell& cell) { return cp437ToUnicode(cell.ch) == U' '; }

// What the terminal shows: a blank shows only its background.
bool looksSame(const Cell& a, const Cell& b) {
  if (blank(a) && blank(b)) return (a.attr >> 4) == (b.attr >> 4);
  return a == b;
}

// "\e[n" and a letter, the count left out where it is 1.
std::uint64_t countedMove(int count) { return 3 + (count == 1 ? 0 : digits(count)); }

// The SGR that turns `pen` into `attribute`: the foreground and background
// codes that change, joined by ';'.
std::uint64_t colourChange(int pen, std::uint8_t attribute) {
  if (pen == attribute) return 0;
  const int background = cursesColour(attribute >> 4);
  std::uint64_t codes = 0;
  int parts = 0;
  if (pen < 0 || (pen & 15) != (attribute & 15)) {
    codes += 2;  // 3N or 9N
    ++parts;
  }
  if (pen < 0 || (pen >> 4) != (attribute >> 4)) {
    codes += background < 8 ? 2 : 3;  // 4N or 10N
    ++parts;
  }
  return 3 + codes + static_cast<std::uint64_t>(parts - 1);
}

struct Painter {
  const CellGrid& after;
  FloorState& state;
  std::uint64_t bytes = 0;

  // Writing through the unchanged cells from the cursor up to `column` of
  // its row; none when one of them has another colour than the pen.
  std::uint64_t writeThrough(int column, int row) const {
    std::uint64_t cost = 0;
    for (int c = state.column; c < column; ++c) {
      const Cell& cell = at(after, c, row);
      if (cell.attr != state.pen && !(blank(cell) && (cell.attr >> 4) == (state.pen >> 4)))
        return UINT64_MAX;
      cost += utf8Length(cell.ch);
    }
    return cost;
  }

  std::uint64_t move(int column, int row) const {
    const std::uint64_t absolute = 4 + digits(row + 1) + (column == 0 ? 0 : 1 + digits(column + 1));
    if (state.row < 0) return absolute;
    std::uint64_t best = absolute;
    auto horizontal = [&](int from) -> std::uint64_t {
      if (from == column) return 0;
      std::uint64_t cheapest = 3 + digits(column + 1);  // CHA
      if (column == 0) cheapest = 1;                    // CR
      if (column > from) cheapest = std::min(cheapest, countedMove(column - from));
      if (column < from)
        cheapest = std::min({cheapest, countedMove(from - column),
                             static_cast<std::uint64_t>(from - column)});  // backspaces
      return cheapest;
    };
    if (row == state.row) {
      best = std::min(best, horizontal(state.column));
      if (column >= state.column && !state.pendingWrap)
        best = std::min(best, writeThrough(column, row));
      return best;
    }
    const int down = row - state.row;
    std::uint64_t vertical = 3 + digits(row + 1);  // VPA
    vertical = std::min(vertical, countedMove(std::abs(down)));
    if (down > 0) vertical = std::min(vertical, static_cast<std::uint64_t>(down));  // line feeds
    return std::min(best, vertical + horizontal(state.column));
  }

  void put(int column, int row) {
    const Cell& cell = at(after, column, row);
    bytes += move(column, row);
    if (!(blank(cell) && state.pen >= 0 && (cell.attr >> 4) == (state.pen >> 4))) {
      bytes += colourChange(state.pen, cell.attr);
      state.pen = cell.attr;
    }
    bytes += utf8Length(cell.ch);
    state.row = row;
    state.pendingWrap = column == screenWidth - 1;
    state.column = state.pendingWrap ? column : column + 1;
  }

  // Erasing from `column` to the end of the row in the pen's background.
  void erase(int column, int row) {
    bytes += move(column, row) + 3;
    state.row = row;
    state.column = column;
    state.pendingWrap = false;
  }
};

bool blankToTheEnd(const CellGrid& cells, int column, int row, int background) {
  for (int c = column; c < screenWidth; ++c)
    if (!blank(at(cells, c, row)) || (at(cells, c, row).attr >> 4) != background) return false;
  return true;
}

std::uint64_t paintChanges(const CellGrid& before, const CellGrid& after, FloorState& state) {
  Painter painter{after, state};
  for (int row = 0; row < screenHeight; ++row) {
    int remaining = 0;
    for (int column = 0; column < screenWidth; ++column)
      remaining += looksSame(at(before, column, row), at(after, column, row)) ? 0 : 1;
    for (int column = 0; column < screenWidth && remaining > 0; ++column) {
      if (looksSame(at(before, column, row), at(after, column, row))) continue;
      if (remaining > 3 && state.pen >= 0 && blankToTheEnd(after, column, row, state.pen >> 4)) {
        painter.erase(column, row);
        break;
      }
      painter.put(column, row);
      --remaining;
    }
  }
  return painter.bytes;
}

}  // namespace

std::uint64_t floorBytes(const CellGrid& before, const CellGrid& after, FloorState& state) {
  FloorState incremental = state;
  const std::uint64_t changes = paintChanges(before, after, incremental);
  // Or: a black background, the whole screen erased, and every cell drawn
  // that is not a black blank.
  FloorState cleared = state;
  std::uint64_t clearing = 4;  // "\e[2J"
  if (cleared.pen < 0 || (cleared.pen >> 4) != 0) {
    const int pen = cleared.pen < 0 ? 15 : (cleared.pen & 15);
    clearing += colourChange(cleared.pen, static_cast<std::uint8_t>(pen));
    cleared.pen = pen;
  }
  CellGrid black{};
  for (Cell& cell : black) cell = {' ', static_cast<std::uint8_t>(cleared.pen)};
  clearing += paintChanges(black, after, cleared);
  if (clearing < changes) {
    state = cleared;
    return clearing;
  }
  state = incremental;
  return changes;
}
