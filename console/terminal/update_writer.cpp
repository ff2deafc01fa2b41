#include "console/terminal/update_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/terminal/cp437.h"
#include "console/terminal/curses_wide.h"
#include "console/terminal/sgr_joining.h"

namespace {

// Counted and repeated moves longer than this never beat an absolute one.
constexpr int longestRepeat = 8;
constexpr Cell clearedCell = {' ', 0x0F};  // for a screen of no blanks
// Fewer cells drawn than this are never cheaper after erasing the screen.
constexpr int worthClearing = screenWidth * 2;

using Capability = std::string TerminalCapabilities::*;
constexpr Capability parameterised[] = {
    &TerminalCapabilities::cursorAddress,
    &TerminalCapabilities::column,
    &TerminalCapabilities::row,
    &TerminalCapabilities::right,
    &TerminalCapabilities::left,
    &TerminalCapabilities::down,
    &TerminalCapabilities::up,
    &TerminalCapabilities::foreground,
    &TerminalCapabilities::background,
    &TerminalCapabilities::eraseChars,
};

// A parameterised capability with its parameters; empty when the terminal
// lacks it.
const std::string& format(const TerminalDescription& terminal, Capability capability, int first,
                          int second = 0) {
  std::uint64_t which = 0;
  while (parameterised[which] != capability) ++which;
  // The position sits from bit 48 up, `first` in bits 24 to 47 and `second` in bits 0 to 23.
  // Moving to column 5 with `column`, entry 1, gives 1 << 48 | 5 << 24.
  const std::uint64_t key = which << 48 | static_cast<std::uint64_t>(first & 0xFFFFFF) << 24 |
                            static_cast<std::uint64_t>(second & 0xFFFFFF);
  // A missing capability is cached too, as an empty text. The key holds no capability text, so a
  // description whose capabilities change after use would still give the old answers. References
  // into the map stay good while later calls add entries, which horizontal relies on.
  auto [entry, added] = terminal.formatted.try_emplace(key);
  const std::string& text = terminal.capabilities.*capability;
  if (added && !text.empty()) {
    const char* formatted = tiparm(text.c_str(), first, second);
    if (formatted != nullptr) entry->second = formatted;
  }
  return entry->second;
}

// A length no formatting of `capability` for a parameter of `value` or more
// goes below: that of the largest of a few landmarks not above it, where the
// decimal forms gain a digit (with terminfo's %i or without). Formats are
// taken to grow with their parameter, as every decimal or character form does.
std::size_t shortestFormat(const TerminalDescription& terminal, Capability capability, int value) {
  int landmark = 0;
  for (const int step : {1, 9, 10, 99, 100})
    if (step <= value) landmark = step;
  return format(terminal, capability, landmark).size();
}

// Empty when the step is missing, the count is zero or the count is above longestRepeat; callers
// take empty as no such move.
std::string repeated(const std::string& step, int count) {
  if (step.empty() || count > longestRepeat) return {};
  std::string moves;
  for (int i = 0; i < count; ++i) moves += step;
  return moves;
}

// The best of a set of moves, each with its rank: the shorter wins, and of
// two alike the lower rank. An empty move is none.
struct RankedMove {
  std::string text;
  int rank = 0;
  bool found = false;
  std::size_t ceiling = SIZE_MAX;  // longer moves are of no use to the caller

  void consider(std::string candidate, int candidateRank) {
    if (candidate.empty()) return;
    if (!found || candidate.size() < text.size() ||
        (candidate.size() == text.size() && candidateRank < rank)) {
      text = std::move(candidate);
      rank = candidateRank;
      found = true;
    }
  }
  // Whether a move at least `shortest` long could still win.
  bool couldTake(std::size_t shortest, int candidateRank) const {
    return shortest > 0 && shortest <= ceiling &&
           (!found || shortest < text.size() || (shortest == text.size() && candidateRank < rank));
  }
};

bool isBlank(const TerminalGlyph& glyph) { return glyph.length == 1 && glyph.bytes[0] == ' '; }

// A cell's pen, as drawnColours gives it, comes from its attribute and glyph
// alone: worked out once per update for the 256 of each, not again for every
// cell that a move or an erase looks at.
struct PenTable {
  explicit PenTable(const TerminalDescription& terminal) {
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      const auto index = static_cast<std::size_t>(value);
      colours[index] = cellColours(byte, terminal.depth);
      boldless[index] = isBlockOrShade(byte);  // as drawnColours has it
      lineArt[index] = terminal.glyphs[index].lineArt;
    }
  }
  Pen of(Cell cell) const {
    CellColours drawn = colours[cell.attr];
    if (boldless[cell.ch]) drawn.bold = false;
    return {drawn, lineArt[cell.ch]};
  }

  std::array<CellColours, 256> colours;  // by attribute
  std::array<bool, 256> boldless;        // by glyph: never drawn bold
  std::array<bool, 256> lineArt;         // by glyph
};

class Encoder {
 public:
  Encoder(const TerminalDescription& terminal, const PenTable& pens, const CellGrid& after,
          WriterState& state)
      : terminal_(terminal),
        caps_(terminal.capabilities),
        pens_(pens),
        after_(after),
        state_(state) {}

  std::string bytes;

  void paint(const CellGrid& before);
  void clearScreen(Cell blank);
  bool canClear() const;
  void placeCursor(CursorTarget cursor);
  int cellsPut() const { return cellsPut_; }
  Cell commonestBlank() const;

 private:
  Pen penOf(Cell cell) const;
  bool sameForBlanks(const Pen& a, const Pen& b) const;
  bool looksSame(Cell a, Cell b) const;
  const Cell* cellAtTerminal(int column, int row) const;
  bool writesThrough(int from, int to, int row) const;
  std::string horizontal(int from, int to, int row, bool returnAllowed,
                         std::size_t ceiling = SIZE_MAX) const;
  std::string moveTo(int row, int column) const;
  std::string penChange(const Pen& wanted, bool blank);
  std::optional<Pen> erasingPen(int column, int row) const;
  bool erasesRowEnd(int column, int row, int remaining);
  int blankRunEnd(int column, int row, const Pen& pen) const;
  std::size_t movePastCost(int row, int next) const;
  int erasesRun(int column, int row, const std::array<bool, screenWidth>& changed);
  void put(int column, int row);

  const TerminalDescription& terminal_;
  const TerminalCapabilities& caps_;
  const PenTable& pens_;
  const CellGrid& after_;
  WriterState& state_;
  // Counts glyphs sent by put, leaving out erased cells and those written through on the way;
  // encodeUpdate weighs it against worthClearing.
  int cellsPut_ = 0;
};

Pen Encoder::penOf(Cell cell) const { return pens_.of(cell); }

// A blank drawn in one pen is the same as in the other: bold does nothing to
// it, and neither does the character set.
bool Encoder::sameForBlanks(const Pen& a, const Pen& b) const {
  // Erasing ignores reverse video, so a pen that erases is never reversed.
  return (!terminal_.blankForegrounds || a.colours.foreground == b.colours.foreground) &&
         a.colours.background == b.colours.background && a.colours.reverse == b.colours.reverse;
}

// Compares what would be sent rather than the cell values: two character codes with the same bytes
// and pen count as unchanged, and blanks need only agree in what sameForBlanks looks at.
bool Encoder::looksSame(Cell a, Cell b) const {
  if (a == b) return true;
  const TerminalGlyph& glyphA = terminal_.glyphs[a.ch];
  const TerminalGlyph& glyphB = terminal_.glyphs[b.ch];
  if (isBlank(glyphA) && isBlank(glyphB)) return sameForBlanks(penOf(a), penOf(b));
  return glyphA.bytes == glyphB.bytes && glyphA.length == glyphB.length && penOf(a) == penOf(b);
}

// Takes terminal coordinates, not grid ones; null means the position lies in the margin around the
// grid.
const Cell* Encoder::cellAtTerminal(int column, int row) const {
  const int x = column - terminal_.place.originX;
  const int y = row - terminal_.place.originY;
  if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return nullptr;
  return &after_[static_cast<std::size_t>(y * screenWidth + x)];
}

// The cells from `from` up to `to` can be written again as they are with the
// pen as it stands.
bool Encoder::writesThrough(int from, int to, int row) const {
  // With the pen or the character set unknown, rewritten cells could change their look. The limit
  // is 16 cells.
  if (!state_.penKnown || !state_.lineArtKnown || to - from > longestRepeat * 2) return false;
  for (int column = from; column < to; ++column) {
    const Cell* cell = cellAtTerminal(column, row);
    if (cell == nullptr) return false;
    const Pen pen = penOf(*cell);
    const bool blankInPen = isBlank(terminal_.glyphs[cell->ch]) && sameForBlanks(pen, state_.pen);
    if (!blankInPen && !(pen == state_.pen)) return false;
  }
  return true;
}

// Within a row; `from` -1 when the column is unknown.
// `ceiling`: the longest move the caller can use.
std::string Encoder::horizontal(int from, int to, int row, bool returnAllowed,
                                std::size_t ceiling) const {
  if (from == to) return {};
  if (from >= 0 && to == from + 1 && writesThrough(from, to, row)) {
    // One blank or glyph of one byte, written again: no move is shorter.
    const TerminalGlyph& glyph = terminal_.glyphs[cellAtTerminal(from, row)->ch];
    if (glyph.length == 1) return std::string(1, glyph.bytes[0]);
  }
  // The candidates in order of precedence, the absolute one first: on a tie
  // the earlier wins. Those that need no formatting are weighed first, and a
  // parameterised one is formatted only when its shortest form (for the
  // smallest parameter) could still win.
  RankedMove best;
  best.ceiling = ceiling;
  const int right = to - from;
  if (from >= 0 && right > 0) {
    best.consider(repeated(caps_.right1, right), 3);
    if (writesThrough(from, to, row)) {
      std::string through;
      for (int column = from; column < to; ++column) {
        const TerminalGlyph& glyph = terminal_.glyphs[cellAtTerminal(column, row)->ch];
        through.append(glyph.bytes.data(), glyph.length);
      }
      best.consider(std::move(through), 4);
    }
    if (best.couldTake(shortestFormat(terminal_, &TerminalCapabilities::right, right), 2))
      best.consider(format(terminal_, &TerminalCapabilities::right, right), 2);
  }
  if (from >= 0 && right < 0) {
    best.consider(repeated(caps_.left1, -right), 3);
    if (best.couldTake(shortestFormat(terminal_, &TerminalCapabilities::left, -right), 2))
      best.consider(format(terminal_, &TerminalCapabilities::left, -right), 2);
  }
  if (returnAllowed && !caps_.carriageReturn.empty() &&
      best.couldTake(caps_.carriageReturn.size() + (to == 0 ? 0 : 1), 1)) {
    const std::size_t rest =
        best.found ? best.text.size() - std::min(best.text.size(), caps_.carriageReturn.size())
                   : ceiling;
    const std::string fromStart = horizontal(0, to, row, false, rest);
    if (to == 0 || !fromStart.empty()) best.consider(caps_.carriageReturn + fromStart, 1);
  }
  if (best.couldTake(shortestFormat(terminal_, &TerminalCapabilities::column, to), 0))
    best.consider(format(terminal_, &TerminalCapabilities::column, to), 0);
  return std::move(best.text);
}

// The cheapest of the relative moves, or the absolute one. A parameterised
// move is only formatted when its shortest form (the smallest parameter, for
// the absolute one the top-left cell) could still win: a first screen would
// otherwise ask terminfo for a new one at almost every cell it reaches.
std::string Encoder::moveTo(int row, int column) const {
  if (state_.row == row && state_.column == column) return {};
  const auto absolute = [&] {
    return format(terminal_, &TerminalCapabilities::cursorAddress, row, column);
  };
  if (state_.row < 0)
    return row == 0 && column == 0 && !caps_.home.empty() && caps_.home.size() < absolute().size()
               ? caps_.home
               : absolute();
  // A vertical move (or none) and then the way across, ranked as horizontal's
  // candidates are: the single steps first, as they need no formatting.
  RankedMove best;
  auto tryVertical = [&](int rank, std::size_t shortest, const auto& vertical, int columnAfter) {
    if (!best.couldTake(shortest, rank)) return;
    const std::string up = vertical();
    if (up.empty() && row != state_.row) return;
    const std::string across = horizontal(columnAfter, column, row, true);
    if (across.empty() && columnAfter != column) return;
    best.consider(up + across, rank);
  };
  const int down = row - state_.row;
  const std::string& steps = down > 0 ? caps_.down1 : caps_.up1;
  const Capability counted = down > 0 ? &TerminalCapabilities::down : &TerminalCapabilities::up;
  const int stepsColumn =
      down > 0 && caps_.lineFeedReturns && caps_.down1 == "\n" ? 0 : state_.column;
  if (down == 0) {
    tryVertical(
        0, 1, [] { return std::string(); }, state_.column);
  } else {
    tryVertical(
        2, 1, [&] { return repeated(steps, std::abs(down)); }, stepsColumn);
    tryVertical(
        1, shortestFormat(terminal_, counted, std::abs(down)),
        [&] { return format(terminal_, counted, std::abs(down)); }, state_.column);
    tryVertical(
        0, shortestFormat(terminal_, &TerminalCapabilities::row, row),
        [&] { return format(terminal_, &TerminalCapabilities::row, row); }, state_.column);
  }
  if (row == 0 && column == 0) best.consider(caps_.home, 3);
  // The absolute move wins a tie.
  if (best.couldTake(format(terminal_, &TerminalCapabilities::cursorAddress, 0, 0).size(), -1))
    best.consider(absolute(), -1);
  return std::move(best.text);
}

std::string Encoder::penChange(const Pen& wantedPen, bool blank) {
  if (blank && state_.penKnown && sameForBlanks(state_.pen, wantedPen)) return {};
  // A blank needs only its background: the rest of the pen stays as it is.
  Pen wanted = wantedPen;
  if (blank && state_.penKnown && !terminal_.blankForegrounds) {
    wanted = state_.pen;
    wanted.colours.background = wantedPen.colours.background;
    wanted.colours.reverse = wantedPen.colours.reverse;
  }
  if (state_.penKnown && state_.lineArtKnown && state_.pen == wanted) return {};
  std::string change;
  Pen pen = state_.pen;
  bool lineArtKnown = state_.lineArtKnown;
  // Attributes go off only all at once.
  if (!state_.penKnown || (pen.colours.bold && !wanted.colours.bold) ||
      (pen.colours.reverse && !wanted.colours.reverse)) {
    change += caps_.reset;
    pen.colours = {-1, -1, false, false};
    if (caps_.lineArtOff.empty() || caps_.reset.find(caps_.lineArtOff) != std::string::npos) {
      pen.lineArt = false;
      lineArtKnown = true;
    }
  }
  if (wanted.colours.bold && !pen.colours.bold) change += caps_.bold;
  if (wanted.colours.reverse && !pen.colours.reverse) change += caps_.reverse;
  if (terminal_.depth != ColourDepth::none) {
    if (wanted.colours.foreground != pen.colours.foreground)
      change += format(terminal_, &TerminalCapabilities::foreground, wanted.colours.foreground);
    if (wanted.colours.background != pen.colours.background)
      change += format(terminal_, &TerminalCapabilities::background, wanted.colours.background);
  }
  if (!lineArtKnown || wanted.lineArt != pen.lineArt)
    change += wanted.lineArt ? caps_.lineArtOn : caps_.lineArtOff;
  state_.pen = wanted;
  state_.penKnown = true;
  state_.lineArtKnown = true;
  return joinSgr(change);
}

// The pen that erases the blanks from `column` to the row's end, if one
// does: they share their colours, and the terminal's line beyond the grid,
// if any, keeps the margins' black.
std::optional<Pen> Encoder::erasingPen(int column, int row) const {
  if (caps_.eraseLine.empty()) return {};
  // Without erasesInPenColour the erased cells would not take the pen's background, so erasing is
  // kept to terminals drawn without colour.
  if (!caps_.erasesInPenColour && terminal_.depth != ColourDepth::none) return {};
  const auto rowStart = static_cast<std::size_t>(row * screenWidth);
  const Cell first = after_[rowStart + static_cast<std::size_t>(column)];
  const Pen pen = penOf(first);
  if (pen.colours.reverse) return {};
  const ScreenPlace& place = terminal_.place;
  if (place.originX + screenWidth < place.columns && pen.colours.background != 0) return {};
  for (int c = column; c < screenWidth; ++c) {
    const Cell cell = after_[rowStart + static_cast<std::size_t>(c)];
    if (!isBlank(terminal_.glyphs[cell.ch]) || !sameForBlanks(penOf(cell), pen)) return {};
  }
  return pen;
}

// Erases the row's end where the pen change and the erase cost less than
// the cells they spare.
bool Encoder::erasesRowEnd(int column, int row, int remaining) {
  // A quick refusal before the row is scanned: with the three bytes of "\033[K", three or fewer
  // changed cells are not worth an erase.
  if (remaining <= static_cast<int>(caps_.eraseLine.size())) return false;
  const std::optional<Pen> pen = erasingPen(column, row);
  if (!pen) return false;
  // penChange writes its result into the state, so the state is put back when the erase turns out
  // too dear and its bytes are not sent.
  const WriterState saved = state_;
  const std::string change = penChange(*pen, true);
  if (remaining <= static_cast<int>(change.size() + caps_.eraseLine.size())) {
    state_ = saved;
    return false;
  }
  const int y = terminal_.place.originY + row;
  const int x = terminal_.place.originX + column;
  bytes += moveTo(y, x);
  bytes += change;
  bytes += caps_.eraseLine;
  // Erasing leaves the cursor where it stood, at the first erased cell.
  state_.row = y;
  state_.column = x;
  return true;
}

// Where the blanks that look alike in `pen` from `column` on end.
int Encoder::blankRunEnd(int column, int row, const Pen& pen) const {
  const auto rowStart = static_cast<std::size_t>(row * screenWidth);
  int end = column;
  while (end < screenWidth) {
    const Cell cell = after_[rowStart + static_cast<std::size_t>(end)];
    if (!isBlank(terminal_.glyphs[cell.ch]) || !sameForBlanks(penOf(cell), pen)) break;
    ++end;
  }
  return end;
}

// The move from where the terminal's cursor now stands to the row's next
// changed cell, if any.
std::size_t Encoder::movePastCost(int row, int next) const {
  if (next >= screenWidth) return 0;
  return moveTo(terminal_.place.originY + row, terminal_.place.originX + next).size();
}

// A run of blanks in one pen erased with ech where that and the move past
// it cost less than drawing its changed cells one by one. Returns the
// column after the run when it was erased, else 0.
int Encoder::erasesRun(int column, int row, const std::array<bool, screenWidth>& changed) {
  if (caps_.eraseChars.empty()) return 0;
  if (!caps_.erasesInPenColour && terminal_.depth != ColourDepth::none) return 0;
  const auto rowStart = static_cast<std::size_t>(row * screenWidth);
  const Cell first = after_[rowStart + static_cast<std::size_t>(column)];
  if (!isBlank(terminal_.glyphs[first.ch])) return 0;
  const Pen pen = penOf(first);
  if (pen.colours.reverse) return 0;
  const int end = blankRunEnd(column, row, pen);
  int next = end;
  while (next < screenWidth && !changed[static_cast<std::size_t>(next)]) ++next;
  if (end - column < 2) return 0;

  // Drawn cell by cell, then on to the next change.
  const WriterState saved = state_;
  const std::size_t mark = bytes.size();
  const int putBefore = cellsPut_;
  for (int c = column; c < end; ++c)
    if (changed[static_cast<std::size_t>(c)]) put(c, row);
  const std::size_t drawn = bytes.size() - mark + movePastCost(row, next);
  const int puts = cellsPut_ - putBefore;
  bytes.resize(mark);
  state_ = saved;
  cellsPut_ = putBefore;
  if (puts < 2) return 0;

  // Erased, the cursor left where the run begins.
  const int y = terminal_.place.originY + row;
  const int x = terminal_.place.originX + column;
  std::string erase = moveTo(y, x);
  erase += penChange(pen, true);
  erase += format(terminal_, &TerminalCapabilities::eraseChars, end - column);
  state_.row = y;
  state_.column = x;
  if (erase.size() + movePastCost(row, next) >= drawn) {
    state_ = saved;
    return 0;
  }
  bytes += erase;
  cellsPut_ += puts;
  return end;
}

void Encoder::put(int column, int row) {
  const ScreenPlace& place = terminal_.place;
  const int y = place.originY + row;
  const int x = place.originX + column;
  const bool lastColumn = x == place.columns - 1;
  const bool wrapsAtOnce = caps_.autoMargins && !caps_.wrapsLate;
  const bool lastCell = lastColumn && y == place.rows - 1;
  // A glyph in the last cell would scroll the screen.
  if (lastCell && wrapsAtOnce && (caps_.wrapOff.empty() || caps_.wrapOn.empty())) return;
  const Cell cell = after_[static_cast<std::size_t>(row * screenWidth + column)];
  const TerminalGlyph& glyph = terminal_.glyphs[cell.ch];
  // The move comes before the pen change because it may write through cells, which it checks
  // against the pen still in force.
  bytes += moveTo(y, x);
  bytes += penChange(penOf(cell), isBlank(glyph));
  if (lastCell && wrapsAtOnce) bytes += caps_.wrapOff;
  bytes.append(glyph.bytes.data(), glyph.length);
  ++cellsPut_;
  if (lastCell && wrapsAtOnce) bytes += caps_.wrapOn;
  state_.row = y;
  state_.column = x + 1;
  // The cursor has already gone to the next row: with grid and terminal equally wide, a glyph at
  // the end of row 4 leaves it at row 5, column 0, and the next cell needs no move.
  if (lastColumn && wrapsAtOnce && !lastCell) {
    state_.row = y + 1;
    state_.column = 0;
  } else if (lastColumn) {
    state_.column = -1;  // terminals differ on where the cursor waits
  }
}

void Encoder::paint(const CellGrid& before) {
  for (int row = 0; row < screenHeight; ++row) {
    const auto rowStart = static_cast<std::size_t>(row * screenWidth);
    std::array<bool, screenWidth> changed{};
    int remaining = 0;
    for (std::size_t column = 0; column < changed.size(); ++column) {
      changed[column] = !looksSame(before[rowStart + column], after_[rowStart + column]);
      remaining += changed[column] ? 1 : 0;
    }
    for (int column = 0; column < screenWidth && remaining > 0; ++column) {
      if (!changed[static_cast<std::size_t>(column)]) continue;
      if (erasesRowEnd(column, row, remaining)) break;
      if (const int end = erasesRun(column, row, changed)) {
        for (int c = column; c < end; ++c)
          remaining -= changed[static_cast<std::size_t>(c)] ? 1 : 0;
        column = end - 1;
        continue;
      }
      put(column, row);
      --remaining;
    }
  }
}

bool Encoder::canClear() const {
  return (!caps_.clearScreen.empty() || !caps_.eraseBelow.empty()) &&
         (caps_.erasesInPenColour || terminal_.depth == ColourDepth::none);
}

// The whole terminal erased in the colours of `blank`: by its clear, or by
// going home and erasing from there where that is shorter.
void Encoder::clearScreen(Cell blank) {
  // In the pen of the first cell drawn after it, when that pen erases alike:
  // the colour it needs then comes in the same SGR.
  const Pen blankPen = penOf(blank);
  const auto first = std::find_if(after_.begin(), after_.end(),
                                  [&](const Cell& cell) { return !looksSame(blank, cell); });
  if (first != after_.end() && sameForBlanks(penOf(*first), blankPen))
    bytes += penChange(penOf(*first), false);
  else
    bytes += penChange(blankPen, true);
  std::string erase = caps_.eraseBelow.empty() ? std::string() : moveTo(0, 0) + caps_.eraseBelow;
  if (erase.empty() || (!caps_.clearScreen.empty() && caps_.clearScreen.size() <= erase.size()))
    erase = caps_.clearScreen;
  bytes += erase;
  state_.row = 0;
  state_.column = 0;
}

// The blank that most cells of `after` are, to clear the screen with; the
// margins, if any, keep their black.
Cell Encoder::commonestBlank() const {
  const ScreenPlace& place = terminal_.place;
  const bool margins = place.columns > screenWidth || place.rows > screenHeight;
  // Counted by attribute, so blanks that look alike under different attributes are not added
  // together.
  std::array<int, 256> counts{};
  for (const Cell cell : after_)
    if (isBlank(terminal_.glyphs[cell.ch])) ++counts[cell.attr];
  Cell best = clearedCell;
  int most = -1;
  for (std::size_t attr = 0; attr < counts.size(); ++attr) {
    const Cell blank{' ', static_cast<std::uint8_t>(attr)};
    const CellColours colours = penOf(blank).colours;
    // Reversed blanks are out because erasing ignores reverse video. On equal counts the lower
    // attribute stays.
    if (colours.reverse || (margins && colours.background != 0) || counts[attr] <= most) continue;
    best = blank;
    most = counts[attr];
  }
  return best;
}

// Called after the drawing, which moves the cursor about. A hidden cursor is left wherever that
// ended, and a target outside the grid is held to its edge: x of -3 becomes 0.
void Encoder::placeCursor(CursorTarget cursor) {
  if (!cursor.visible) return;
  const int x = std::clamp(cursor.x, 0, screenWidth - 1);
  const int y = std::clamp(cursor.y, 0, screenHeight - 1);
  const int row = terminal_.place.originY + y;
  const int column = terminal_.place.originX + x;
  bytes += moveTo(row, column);
  state_.row = row;
  state_.column = column;
}

// The grid as it looks just after clearing, used as `before` so that paint skips cells the erase
// has already made right.
CellGrid clearedScreen(Cell blank) {
  CellGrid cleared{};
  cleared.fill(blank);
  return cleared;
}

}  // namespace

std::string encodeUpdate(const TerminalDescription& terminal, const CellGrid* before,
                         const CellGrid& after, CursorTarget cursor, WriterState& state) {
  const PenTable pens(terminal);
  WriterState changedState = state;
  Encoder changed(terminal, pens, after, changedState);
  if (before != nullptr) changed.paint(*before);
  // Or the whole screen erased first, which pays only where most of it
  // changes, as for a new screen.
  WriterState clearedState = state;
  Encoder cleared(terminal, pens, after, clearedState);
  const bool clearing =
      cleared.canClear() && (before == nullptr || changed.cellsPut() > worthClearing);
  if (clearing) {
    const Cell blank = cleared.commonestBlank();
    cleared.clearScreen(blank);
    cleared.paint(clearedScreen(blank));
  }
  if (before == nullptr || (clearing && cleared.bytes.size() < changed.bytes.size())) {
    if (!clearing) {
      // No erase to trust: every cell is drawn.
      CellGrid unknown = after;
      for (Cell& cell : unknown) cell.ch = cell.ch == 'x' ? 'y' : 'x';
      changed.paint(unknown);
    } else {
      changed.bytes = std::move(cleared.bytes);
      changedState = clearedState;
    }
  }
  Encoder finish(terminal, pens, after, changedState);
  finish.bytes = std::move(changed.bytes);
  finish.placeCursor(cursor);
  state = changedState;
  return std::move(finish.bytes);
}
