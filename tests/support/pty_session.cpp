/*
 * Starts a program on a pseudo-terminal, turns the bytes it writes into a grid of cells, and lets
 * a test wait for what that grid shows. Output enters through pump(), which keeps the raw bytes
 * and feeds them to the screen, where byte() decodes UTF-8 and strings, codePoint() tracks escape
 * sequences, and the final character of a sequence picks the change to the cells, cursor or modes.
 * Nothing runs in the background, so the screen is only as new as the last pump(), and the waiting
 * methods pump as they go. Idleness is judged from /proc against targets that send() and resize()
 * set before they act. The last functions build on this to start one game and steer it through its
 * screens.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace {

// Encodes one code point as one to four bytes: the lead byte carries the top bits and each later
// byte six more. U+2588 becomes E2 96 88, from 0x2588 >> 12 = 2, then 0x16, then 0x08.
std::string utf8(char32_t value) {
  std::string text;
  if (value < 0x80) {
    text.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (value >> 6)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (value >> 12)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (value >> 18)));
    text.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
  return text;
}

// Pads to two digits, so 9 gives "0x09". The buffer also holds the longest result, eight digits.
std::string hexByte(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

// The DEC special graphics set, for 0x60-0x7E while it is selected.
constexpr std::u32string_view decGraphics = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";

// Code page 437 as a text-mode console shows it; 0x00 is a blank.
constexpr std::array<char32_t, 256> cp437 = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

}  // namespace

// ---------------------------------------------------------------------------
// The screen model

TerminalScreen::TerminalScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)),
      otherCells_(cells_),
      bottom_(rows - 1) {}

// Only the flat index is checked: at() throws past the end of the grid, but a column equal to
// columns_ would give the first cell of the next row. Callers keep the column in range.
const ScreenCell& TerminalScreen::cell(int column, int row) const {
  return cells_.at(static_cast<std::size_t>(row * columns_ + column));
}

// Unchecked, so the position must already lie on the screen; the cursor does, because moveTo()
// clamps it.
ScreenCell& TerminalScreen::at(int column, int row) {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

// Only the pen's colours are taken over; bold and reverse keep the defaults of a fresh cell.
ScreenCell TerminalScreen::blank() const {
  // Erasing fills with the current background, as xterm's bce does.
  ScreenCell cell;
  cell.foreground = cursor_.pen.foreground;
  cell.background = cursor_.pen.background;
  return cell;
}

// `length` counts cells, not bytes, and the text is cut at the right edge. A row off the screen
// makes cell() throw.
std::string TerminalScreen::rowText(int row, int column, int length) const {
  std::string text;
  for (int x = column; x < column + length && x < columns_; ++x) text += utf8(cell(x, row).glyph);
  return text;
}

std::string TerminalScreen::rowText(int row) const { return rowText(row, 0, columns_); }

// Compares UTF-8 bytes row by row, so text that wraps from one row to the next is not found.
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

// The parser's state lives in the object, so a sequence or a UTF-8 character split between two
// reads carries on with the next call.
void TerminalScreen::feed(std::string_view bytes) {
  for (char value : bytes) byte(static_cast<std::uint8_t>(value));
}

// Keeps the top left part that both sizes share; new cells are default ones and nothing is
// reflowed.
void TerminalScreen::resize(int columns, int rows) {
  auto resized = [&](const std::vector<ScreenCell>& old) {
    std::vector<ScreenCell> cells(static_cast<std::size_t>(columns * rows));
    for (int row = 0; row < std::min(rows, rows_); ++row)
      for (int column = 0; column < std::min(columns, columns_); ++column)
        cells[static_cast<std::size_t>(row * columns + column)] =
            old[static_cast<std::size_t>(row * columns_ + column)];
    return cells;
  };
  // Both grids are copied while columns_ and rows_ still hold the old size, since the lambda uses
  // them to index the old cells. Assigning the new size first would read the wrong cells.
  cells_ = resized(cells_);
  otherCells_ = resized(otherCells_);
  columns_ = columns;
  rows_ = rows;
  // The scroll region goes back to the whole screen, as the old margins may lie outside the new
  // one. The saved cursor is left alone, because each restore passes through moveTo().
  top_ = 0;
  bottom_ = rows - 1;
  moveTo(cursor_.column, cursor_.row);
}

// The first stage of the parser. Bytes inside a string are handled here, before UTF-8 decoding, so
// a title keeps its bytes as sent; the rest are joined into code points for codePoint().
void TerminalScreen::byte(std::uint8_t value) {
  if (state_ == State::osc || state_ == State::oscEscape || state_ == State::string ||
      state_ == State::stringEscape) {
    const bool inOsc = state_ == State::osc || state_ == State::oscEscape;
    const bool afterEscape = state_ == State::oscEscape || state_ == State::stringEscape;
    // A string ends with BEL or with ESC and a backslash. The backslash counts only straight after
    // ESC; elsewhere in a title it is ordinary text.
    if (value == 0x07 || (afterEscape && value == '\\')) {
      if (inOsc) oscEnd();
      state_ = State::ground;
    } else if (value == 0x1B) {
      state_ = inOsc ? State::oscEscape : State::stringEscape;
    } else if (afterEscape) {
      // An escape that does not end the string starts a sequence of its own.
      if (inOsc) oscEnd();
      state_ = State::escape;
      sequence_.clear();
      // The byte goes round again as the one after ESC. The state is no longer a string state, so
      // this recurses once: after ESC ] 0;x ESC [ the title "x" is kept and a control sequence
      // begins.
      byte(value);
    } else if (inOsc) {
      osc_.push_back(static_cast<char>(value));
    }
    return;
  }
  if (utf8Remaining_ > 0) {
    if ((value & 0xC0) == 0x80) {
      // Each continuation byte adds six bits. E2 96 88 starts with 2, becomes 0x96, then 0x2588,
      // and is passed on when no bytes remain.
      utf8Value_ = (utf8Value_ << 6) | (value & 0x3F);
      if (--utf8Remaining_ == 0) codePoint(utf8Value_);
      return;
    }
    // The broken character is dropped, but the byte that broke it is not: it falls through and is
    // read as the start of something new.
    oddities_.push_back("an unfinished UTF-8 sequence before " + hexByte(value));
    utf8Remaining_ = 0;
  }
  if (value < 0x80) {
    // Lead bytes C0 and C1 could only begin overlong forms, and those above F4 would pass
    // U+10FFFF, so they end in the last branch as oddities.
    codePoint(value);
  } else if (value >= 0xC2 && value <= 0xDF) {
    utf8Value_ = value & 0x1F;
    utf8Remaining_ = 1;
  } else if (value >= 0xE0 && value <= 0xEF) {
    utf8Value_ = value & 0x0F;
    utf8Remaining_ = 2;
  } else if (value >= 0xF0 && value <= 0xF4) {
    utf8Value_ = value & 0x07;
    utf8Remaining_ = 3;
  } else {
    oddities_.push_back("the byte " + hexByte(value) + ", which is no UTF-8");
  }
}

// The second stage: a state machine over whole characters. sequence_ gathers what stands between
// the introducer and the final character, which then selects the action.
void TerminalScreen::codePoint(char32_t value) {
  if (value >= 0x80 && value <= 0x9F) {
    oddities_.push_back("the C1 control " + hexByte(value));
    return;
  }
  // Controls act in the middle of a sequence too, without ending it, so a line feed inside a CSI
  // moves the cursor and the parameters go on. ESC, CAN and SUB do break the sequence off.
  if (value < 0x20 || value == 0x7F) {
    control(value);
    return;
  }
  switch (state_) {
    case State::ground: print(value); return;
    case State::escape:
      if (value == '[') {
        state_ = State::csi;
        sequence_.clear();
      } else if (value == ']') {
        state_ = State::osc;
        osc_.clear();
      } else if (value == 'P' || value == 'X' || value == '^' || value == '_') {
        // These open strings that carry no title. Their content is dropped by byte() until the
        // terminator, so it never gets printed.
        state_ = State::string;
      } else if (value >= 0x20 && value <= 0x2F) {
        sequence_.push_back(static_cast<char>(value));
        state_ = State::escapeIntermediate;
      } else {
        // The state returns to ground before the action runs, because the action may replace the
        // whole object, as ESC c does.
        state_ = State::ground;
        escapeFinal(static_cast<char>(value));
      }
      return;
    case State::escapeIntermediate:
      if (value >= 0x20 && value <= 0x2F) {
        sequence_.push_back(static_cast<char>(value));
      } else {
        state_ = State::ground;
        escapeFinal(static_cast<char>(value));
      }
      return;
    case State::csi:
      if (value >= 0x20 && value <= 0x3F) {
        sequence_.push_back(static_cast<char>(value));
      } else {
        state_ = State::ground;
        // A character beyond ASCII ends the sequence without any effect.
        if (value <= 0x7E) csiFinal(static_cast<char>(value));
      }
      return;
    // The string states do not get this far, as byte() deals with them itself.
    default: return;
  }
}

// Any movement here clears pendingWrap; otherwise the next glyph would wrap from a position the
// cursor has already left.
void TerminalScreen::control(char32_t value) {
  switch (value) {
    case 0x1B:
      state_ = State::escape;
      sequence_.clear();
      return;
    case 0x18:
    case 0x1A: state_ = State::ground; return;
    case 0x08:
      // Backspace stops at the left edge and does not go back to the row above.
      if (cursor_.column > 0) --cursor_.column;
      cursor_.pendingWrap = false;
      return;
    case 0x09:
      // Tab stops are fixed at every eighth column: column 3 goes to 8 and column 8 to 16. At 80
      // columns, 75 would give 80 and is held at 79.
      cursor_.column = std::min(columns_ - 1, (cursor_.column / 8 + 1) * 8);
      cursor_.pendingWrap = false;
      return;
    case 0x0A:
    case 0x0B:
    case 0x0C: lineFeed(); return;
    case 0x0D:
      cursor_.column = 0;
      cursor_.pendingWrap = false;
      return;
    case 0x07: oddities_.push_back("a bell outside a title"); return;
    default: oddities_.push_back("the control byte " + hexByte(value));
  }
}

// Wrapping is delayed. On 80 columns the 80th glyph lands in column 79 and leaves the cursor there
// with pendingWrap set; only the 81st moves to the next row. A program can therefore fill the
// bottom right cell without scrolling the screen. Each glyph takes one cell.
void TerminalScreen::print(char32_t glyph) {
  // The table starts at 0x60, so 'q' (0x71) takes entry 17, the horizontal line.
  if (cursor_.lineDrawing && glyph >= 0x60 && glyph <= 0x7E) glyph = decGraphics[glyph - 0x60];
  if (cursor_.pendingWrap && autoWrap_) {
    cursor_.column = 0;
    lineFeed();
  }
  if (insertMode_) {
    // Runs from the right, so each cell is read before it is overwritten; the glyph in the last
    // column is lost.
    for (int x = columns_ - 1; x > cursor_.column; --x) at(x, cursor_.row) = at(x - 1, cursor_.row);
  }
  ScreenCell& target = at(cursor_.column, cursor_.row);
  // The pen is copied whole for its colours and attributes, so the glyph has to be set after it.
  target = cursor_.pen;
  target.glyph = glyph;
  // Kept for CSI b, after the line drawing translation, so a repeated line stays a line.
  lastGlyph_ = glyph;
  // Without automatic wrapping the cursor stays in the last column and later glyphs overwrite each
  // other there.
  if (cursor_.column == columns_ - 1)
    cursor_.pendingWrap = autoWrap_;
  else
    ++cursor_.column;
}

// Scrolls only on the bottom margin. Below the scroll region the cursor moves down to the last row
// and stays there. The column does not change.
void TerminalScreen::lineFeed() {
  cursor_.pendingWrap = false;
  if (cursor_.row == bottom_)
    scrollUp(top_, bottom_, 1);
  else if (cursor_.row < rows_ - 1)
    ++cursor_.row;
}

// Clamps to the screen, not to the scroll region. Cursor addressing and each restored cursor go
// through here, which keeps the position valid for at().
void TerminalScreen::moveTo(int column, int row) {
  cursor_.column = std::clamp(column, 0, columns_ - 1);
  cursor_.row = std::clamp(row, 0, rows_ - 1);
  cursor_.pendingWrap = false;
}

// Both ends are included and cut to the screen width, so callers may pass a `to` beyond the edge.
// The cursor stays where it is.
void TerminalScreen::eraseCells(int row, int from, int to) {
  for (int x = std::max(0, from); x <= std::min(to, columns_ - 1); ++x) at(x, row) = blank();
}

// Works on rows `top` to `bottom` inclusive and copies downwards from the top, so each source row
// is read before it is replaced. With rows 0 to 24 and a count of 3, row 0 takes row 3 and rows 22
// to 24 become blank. Deleting lines uses it with the cursor's row as `top`.
void TerminalScreen::scrollUp(int top, int bottom, int count) {
  count = std::min(count, bottom - top + 1);
  for (int row = top; row <= bottom; ++row)
    for (int x = 0; x < columns_; ++x)
      at(x, row) = row + count <= bottom ? at(x, row + count) : blank();
}

// The mirror of scrollUp(): it must run from the bottom, or the first row copied would be repeated
// all the way down.
void TerminalScreen::scrollDown(int top, int bottom, int count) {
  count = std::min(count, bottom - top + 1);
  for (int row = bottom; row >= top; --row)
    for (int x = 0; x < columns_; ++x)
      at(x, row) = row - count >= top ? at(x, row - count) : blank();
}

// Asking for the screen already shown must do nothing, as a second swap would bring back the other
// one. The cursor is shared by both.
void TerminalScreen::switchScreen(bool alternate) {
  if (alternate == alternate_) return;
  std::swap(cells_, otherCells_);
  alternate_ = alternate;
}

// sequence_ holds only the characters between ESC and `final`, so it is empty for plain
// two-character sequences.
void TerminalScreen::escapeFinal(char final) {
  if (sequence_ == "(") {
    // ESC ( 0 selects line drawing, and any other set, such as B, turns it off.
    cursor_.lineDrawing = final == '0';
    return;
  }
  if (!sequence_.empty()) return;  // other character sets, line sizes
  switch (final) {
    case '7': saved_ = cursor_; return;
    case '8':
      // The pen and the line drawing choice come back too, being part of the cursor. moveTo() then
      // pulls the position inside a screen that may have shrunk since the save.
      cursor_ = saved_;
      moveTo(cursor_.column, cursor_.row);
      return;
    case 'D': lineFeed(); return;
    case 'E':
      cursor_.column = 0;
      lineFeed();
      return;
    case 'M':
      // The reverse of a line feed: on the top margin the region scrolls down, elsewhere the
      // cursor goes up until row 0.
      cursor_.pendingWrap = false;
      if (cursor_.row == top_)
        scrollDown(top_, bottom_, 1);
      else if (cursor_.row > 0)
        --cursor_.row;
      return;
    // A full reset replaces the whole object, including the titles and oddities collected so far.
    case 'c': *this = TerminalScreen(columns_, rows_); return;
    case '=': applicationKeypad_ = true; return;
    case '>': applicationKeypad_ = false; return;
    case 'H':
    case '\\': return;
    default: oddities_.push_back(std::string("the escape sequence ESC ") + final);
  }
}

// Reads the number at `index`, counted from 0, after skipping private prefixes. From "?1049" index
// 0 gives 1049; from "5;;7" index 1 is empty and gives `fallback`. A written 0 is returned as 0,
// so callers that need at least 1 raise it themselves.
int TerminalScreen::parameter(std::size_t index, int fallback) const {
  std::size_t start = 0;
  while (start < sequence_.size() && std::strchr("?<=>", sequence_[start]) != nullptr) ++start;
  for (std::size_t i = 0; i < index; ++i) {
    start = sequence_.find_first_of(";:", start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  int value = 0;
  bool digits = false;
  for (std::size_t i = start; i < sequence_.size() && sequence_[i] >= '0' && sequence_[i] <= '9';
       ++i) {
    // The cap is applied at every digit, so a long run of digits cannot overflow the int.
    value = std::min(value * 10 + (sequence_[i] - '0'), 100000);
    digits = true;
  }
  return digits ? value : fallback;
}

void TerminalScreen::csiFinal(char final) {
  const char prefix = sequence_.empty() ? '\0' : sequence_.front();
  // strchr also finds the terminating null of its string, so an empty sequence needs the second
  // test.
  const bool isPrivate = std::strchr("?<=>", prefix) != nullptr && prefix != '\0';
  const bool hasIntermediate = sequence_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
  const int first = parameter(0, 0);
  // For movements and repeats a missing parameter and 0 both mean 1.
  const int count = std::max(1, first);
  // Taken before any action, since several cases move the cursor and still need where it started.
  const int row = cursor_.row;
  const int column = cursor_.column;
  // Sequences with an intermediate share final letters with plain ones, so they must leave here.
  // Apart from the soft reset they have no effect.
  if (hasIntermediate) {
    if (sequence_ == "!" && final == 'p') {  // soft reset
      insertMode_ = false;
      autoWrap_ = true;
      cursorVisible_ = true;
      applicationCursorKeys_ = false;
      applicationKeypad_ = false;
      top_ = 0;
      bottom_ = rows_ - 1;
      cursor_.pen = ScreenCell{};
      cursor_.lineDrawing = false;
    }
    return;
  }
  if (isPrivate) {
    // Other private sequences are passed over, so that one ending in 'm' is not taken for a colour
    // change.
    if (prefix == '?' && (final == 'h' || final == 'l')) setMode(final == 'h');
    return;
  }
  switch (final) {
    case '@':
      // Goes from the right so the source cells are still intact; cells pushed past the edge are
      // lost.
      for (int x = columns_ - 1; x >= column; --x)
        at(x, row) = x - count >= column ? at(x - count, row) : blank();
      return;
    // A cursor at or below the top margin stops there; one above it may go on to row 0. With top_
    // at 5, row 7 less 4 gives 5, while row 3 less 4 gives 0.
    case 'A': moveTo(column, std::max(row >= top_ ? top_ : 0, row - count)); return;
    case 'B': moveTo(column, std::min(row <= bottom_ ? bottom_ : rows_ - 1, row + count)); return;
    case 'C':
    case 'a': moveTo(column + count, row); return;
    case 'D': moveTo(column - count, row); return;
    case 'E': moveTo(0, row + count); return;
    case 'F': moveTo(0, row - count); return;
    case 'G':
    case '`': moveTo(count - 1, row); return;
    case 'H':
    // The row comes first and both count from 1: CSI 7;9H goes to column 8, row 6 of the grid.
    case 'f': moveTo(std::max(1, parameter(1, 1)) - 1, count - 1); return;
    case 'I':
      for (int i = 0; i < count; ++i) control(0x09);
      return;
    case 'Z': {
      int x = column;
      // Goes to the tab stop before the cursor: column 17 gives 16, and 16 gives 8.
      for (int i = 0; i < count && x > 0; ++i) x = ((x - 1) / 8) * 8;
      moveTo(x, row);
      return;
    }
    case 'J':
      // Without a parameter it erases from the cursor to the end, with 1 from the start to the
      // cursor, and the cursor's own cell is included both times. The cursor does not move.
      if (first == 0) {
        eraseCells(row, column, columns_ - 1);
        for (int y = row + 1; y < rows_; ++y) eraseCells(y, 0, columns_ - 1);
      } else if (first == 1) {
        for (int y = 0; y < row; ++y) eraseCells(y, 0, columns_ - 1);
        eraseCells(row, 0, column);
      } else if (first == 2) {
        for (int y = 0; y < rows_; ++y) eraseCells(y, 0, columns_ - 1);
      }
      return;
    case 'K':
      if (first == 0)
        eraseCells(row, column, columns_ - 1);
      else if (first == 1)
        eraseCells(row, 0, column);
      else
        eraseCells(row, 0, columns_ - 1);
      return;
    case 'L':
      // Lines below the cursor shift only as far as the bottom margin; outside the region nothing
      // shifts.
      if (row >= top_ && row <= bottom_) scrollDown(row, bottom_, count);
      moveTo(0, row);
      return;
    case 'M':
      if (row >= top_ && row <= bottom_) scrollUp(row, bottom_, count);
      moveTo(0, row);
      return;
    case 'P':
      // Goes from the left, because cells move towards the cursor; blanks enter at the right edge.
      for (int x = column; x < columns_; ++x)
        at(x, row) = x + count < columns_ ? at(x + count, row) : blank();
      return;
    case 'S': scrollUp(top_, bottom_, count); return;
    case 'T': scrollDown(top_, bottom_, count); return;
    case 'X': eraseCells(row, column, column + count - 1); return;
    case 'b':
      for (int i = 0; i < count; ++i) print(lastGlyph_);
      return;
    case 'd': moveTo(column, count - 1); return;
    case 'e': moveTo(column, row + count); return;
    case 'h':
    case 'l':
      if (first == 4) insertMode_ = final == 'h';
      return;
    case 'm': selectGraphics(); return;
    case 'r': {
      // Margins count from 1 and are inclusive: CSI 3;10r gives rows 2 to 9. A region of fewer
      // than two rows is ignored, but the cursor goes home either way.
      const int top = std::max(1, parameter(0, 1)) - 1;
      const int bottom = std::min(rows_, std::max(1, parameter(1, rows_))) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
      }
      moveTo(0, 0);
      return;
    }
    // Uses the same single slot as ESC 7 and mode 1049, so a later save replaces an earlier one.
    case 's': saved_ = cursor_; return;
    case 'u':
      cursor_ = saved_;
      moveTo(cursor_.column, cursor_.row);
      return;
    case 't':  // window operations: the title stack
    case 'g':
    case 'q': return;
    default: oddities_.push_back("the control sequence CSI " + sequence_ + final);
  }
}

// One sequence may list several modes, and the loop ends at the first missing or empty parameter.
// Modes not modelled are passed over without an oddity.
void TerminalScreen::setMode(bool on) {
  for (std::size_t i = 0;; ++i) {
    const int mode = parameter(i, -1);
    if (mode < 0) return;
    switch (mode) {
      case 1: applicationCursorKeys_ = on; break;
      case 7: autoWrap_ = on; break;
      case 25: cursorVisible_ = on; break;
      case 47:
      case 1047: switchScreen(on); break;
      case 1049:
        if (on) {
          // The alternate screen starts empty and in default colours, not the pen's. Leaving it
          // brings back the old cells and the saved cursor; modes 47 and 1047 only swap the cells.
          saved_ = cursor_;
          switchScreen(true);
          for (ScreenCell& cell : cells_) cell = ScreenCell{};
        } else {
          switchScreen(false);
          cursor_ = saved_;
          moveTo(cursor_.column, cursor_.row);
        }
        break;
      default: break;
    }
  }
}

// Works through the codes from left to right, so later ones win. Colours are stored as -1 for the
// default, 0 to 255 for the palette, and with bit 24 set for a direct colour.
void TerminalScreen::selectGraphics() {
  ScreenCell& pen = cursor_.pen;
  for (std::size_t i = 0;; ++i) {
    // Only the first parameter defaults to 0, so a bare CSI m resets the pen; further on, a
    // missing one ends the loop.
    const int code = parameter(i, i == 0 ? 0 : -1);
    if (code < 0) return;
    if (code == 0) {
      pen = ScreenCell{};
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 7) {
      pen.reverse = true;
    } else if (code == 27) {
      pen.reverse = false;
    } else if (code >= 30 && code <= 37) {
      pen.foreground = code - 30;
    } else if (code >= 40 && code <= 47) {
      pen.background = code - 40;
    } else if (code >= 90 && code <= 97) {
      // Bright colours follow the eight normal ones: 94 gives 12.
      pen.foreground = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      pen.background = code - 100 + 8;
    } else if (code == 39) {
      pen.foreground = -1;
    } else if (code == 49) {
      pen.background = -1;
    } else if (code == 38 || code == 48) {
      int& colour = code == 38 ? pen.foreground : pen.background;
      if (parameter(i + 1, -1) == 5) {
        colour = parameter(i + 2, -1);
        // Steps over the values just used. Without it, the 5 and 208 of 38;5;208 would be read as
        // codes of their own.
        i += 2;
      } else if (parameter(i + 1, -1) == 2) {
        // 38;2;255;128;0 gives 0x1FF8000. The extra bit keeps a direct black apart from palette
        // entry 0.
        colour = 0x1000000 | (parameter(i + 2, 0) << 16) | (parameter(i + 3, 0) << 8) |
                 parameter(i + 4, 0);
        i += 4;
      }
    }
  }
}

// Kinds 0 and 2 set the window title. Only the first semicolon separates, so a title may contain
// more of them.
void TerminalScreen::oscEnd() {
  const std::size_t separator = osc_.find(';');
  const std::string kind = osc_.substr(0, separator);
  if ((kind == "0" || kind == "2") && separator != std::string::npos)
    titles_.push_back(osc_.substr(separator + 1));
  for (char value : osc_)
    if (static_cast<unsigned char>(value) < 0x20) oddities_.push_back("a control byte in a title");
  osc_.clear();
}

// ---------------------------------------------------------------------------
// Keys and glyphs

std::string keySequence(TerminalKey key, bool applicationCursorKeys) {
  // Only the arrows follow the cursor key mode: up is ESC O A when it is on and ESC [ A when it is
  // off. F1 to F4 are the same in both.
  const std::string cursorIntroducer = applicationCursorKeys ? "\x1bO" : "\x1b[";
  switch (key) {
    case TerminalKey::f1: return "\x1bOP";
    case TerminalKey::f2: return "\x1bOQ";
    case TerminalKey::f3: return "\x1bOR";
    case TerminalKey::f4: return "\x1bOS";
    case TerminalKey::up: return cursorIntroducer + "A";
    case TerminalKey::down: return cursorIntroducer + "B";
    case TerminalKey::right: return cursorIntroducer + "C";
    case TerminalKey::left: return cursorIntroducer + "D";
  }
  return {};
}

// The table has 256 entries, so every byte value is a valid index.
std::string cp437Glyph(std::uint8_t byte) { return utf8(cp437[byte]); }

std::string cp437Text(std::string_view bytes) {
  std::string text;
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative.
  for (char value : bytes) text += cp437Glyph(static_cast<std::uint8_t>(value));
  return text;
}

// ---------------------------------------------------------------------------
// The pseudo-terminal

namespace {

// Picks the inherited variables that could change the terminal type, size, locale or curses
// behaviour, so a run does not depend on the caller's shell. The '=' in the names keeps a longer
// name such as TERM_PROGRAM from matching.
bool replacedVariable(std::string_view entry) {
  for (std::string_view name :
       {"TERM=", "LANG=", "LINES=", "COLUMNS=", "ESCDELAY=", "TERMINFO=", "TERMCAP="})
    if (entry.starts_with(name)) return true;
  return entry.starts_with("LC_") || entry.starts_with("NCURSES");
}

// The flag belongs to one descriptor and dup2 does not copy it, so the child's standard streams
// survive the exec while the originals close.
void setCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// What /proc tells of a process: the bytes it has read, the times it has gone
// to sleep, and whether it sleeps now waiting for its terminal (in a read of
// it, or in a poll with a time limit).
struct Activity {
  unsigned long long bytesRead = 0;
  unsigned long long sleeps = 0;
  bool waitingForInput = false;
};

// A read counts only on descriptor 0; /proc prints the arguments in hexadecimal. The system call
// numbers differ between architectures, and some lack the older calls.
bool isInputWait(const std::string& number, const std::string& firstArgument) {
  if (number == std::to_string(SYS_read)) return firstArgument == "0x0";
  for (long call : {
#ifdef SYS_poll
           long{SYS_poll},
#endif
#ifdef SYS_select
           long{SYS_select},
#endif
           long{SYS_ppoll}, long{SYS_pselect6}})
    if (number == std::to_string(call)) return true;
  return false;
}

// Gives nothing when a counter or the system call cannot be read, for instance where there is no
// /proc or the process is gone. Callers must then do without.
std::optional<Activity> activityOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  Activity activity;
  // The counters first: a wait seen afterwards came after them.
  std::ifstream io(folder + "io");
  std::string name;
  unsigned long long value = 0;
  bool haveBytes = false;
  while (io >> name >> value)
    if (name == "rchar:") activity.bytesRead = value, haveBytes = true;
  std::ifstream status(folder + "status");
  std::string line;
  bool haveSleeps = false;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:")) {
      activity.sleeps = std::stoull(line.substr(line.find(':') + 1));
      haveSleeps = true;
    }
  std::ifstream call(folder + "syscall");
  std::string number;
  std::string firstArgument;
  // A running process shows a word here instead of a number; it matches no call and so counts as
  // not waiting.
  if (!haveBytes || !haveSleeps || !(call >> number)) return std::nullopt;
  call >> firstArgument;
  std::ifstream stat(folder + "stat");
  std::getline(stat, line);
  // The command name stands in parentheses and may itself contain spaces or a ')', so the state is
  // looked up after the last one: "12 (a) b) S" gives 'S'.
  const std::size_t close = line.rfind(')');
  const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
  activity.waitingForInput = state == 'S' && isInputWait(number, firstArgument);
  return activity;
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::filesystem::path& workDir,
                       int columns, int rows)
    : PtySession(program, workDir, PtyOptions{{}, {}, columns, rows}) {}

PtySession::PtySession(const std::string& program, const std::filesystem::path& workDir,
                       const PtyOptions& options)
    : screen_(options.columns, options.rows) {
  // The size is set as the terminal is opened, so the program finds it at its first query.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  setCloseOnExec(master_);
  setCloseOnExec(slave_);
  // A full terminal then makes write fail with EAGAIN instead of blocking, which the loop in
  // send() relies on.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &modesBefore_);

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!replacedVariable(*entry)) environment.emplace_back(*entry);
  environment.insert(environment.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  for (const std::string& entry : options.environment) {
    // The name is taken with its '=', so "TERM=vt100" replaces the TERM entry and leaves names
    // that merely begin with TERM.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& old) { return old.starts_with(name); });
    environment.push_back(entry);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must not change from here until
  // the exec. The same holds for `arguments`.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string directory = workDir.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // A new session has no controlling terminal yet, which the next call needs in order to make
    // the slave one. Key signals and changes of size then reach the program.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    sigset_t none;
    // A blocked or ignored signal stays so across an exec, so what the test runner had set would
    // otherwise pass to the program.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGWINCH, SIGCHLD})
      std::signal(signalNumber, SIG_DFL);
    // The child leaves with _exit so that it does not flush the parent's buffered output a second
    // time. 126 means the folder could not be entered, 127 that the program could not be started.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    // SIGKILL cannot be caught, so the blocking wait that follows comes to an end.
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::send(std::string_view bytes) {
  // The target is fixed before writing, as the program may read at once. It adds up over calls:
  // with 100 read, sending 3 makes it 103, and 2 more before the program reads makes it 105. The
  // larger figure is the base because other reads count as well.
  if (std::optional<Activity> now = activityOf(pid_))
    bytesToRead_ = std::max(bytesToRead_, now->bytesRead) + bytes.size();
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
    } else {
      // The terminal's input is full or the call was interrupted: wait up to 100 ms for room and
      // try again. The call returns only when every byte is written.
      pollfd ready{master_, POLLOUT, 0};
      poll(&ready, 1, 100);
    }
  }
}

void PtySession::sendKey(TerminalKey key) {
  // The arrow form follows the mode as last read; a mode change still waiting in the output is not
  // seen yet.
  send(keySequence(key, screen_.applicationCursorKeys()));
}

void PtySession::resize(int columns, int rows) {
  // What the program sent for the old size is shown at the old size.
  while (pump(std::chrono::milliseconds(0))) {
  }
  screen_.resize(columns, rows);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The count is taken before the size changes. Taken afterwards, it could already include the
  // sleep being waited for, and the target would never be met.
  std::optional<Activity> now = activityOf(pid_);
  ioctl(master_, TIOCSWINSZ, &size);
  // The change of size wakes the program; it is idle once it sleeps again.
  if (now) sleepsToPass_ = std::max(sleepsToPass_, now->sleeps + 1);
}

void PtySession::signal(int signalNumber) { kill(pid_, signalNumber); }

// Makes at most one read. Since the session holds the slave open, the end of the program does not
// show as a hang-up here; reap() has to find it.
bool PtySession::pump(std::chrono::milliseconds timeout) {
  pollfd ready{master_, POLLIN, 0};
  const int result = poll(&ready, 1, static_cast<int>(timeout.count()));
  if (result <= 0 || (ready.revents & POLLIN) == 0) return false;
  char buffer[65536];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  return true;
}

// Without `wait` it only looks whether the program has ended. Once exited_ is set it must not wait
// again, because the process number may by then belong to another process.
void PtySession::reap(bool wait) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) {
    exited_ = true;
    status_ = status;
  }
}

bool PtySession::waitUntil(const std::function<bool(const TerminalScreen&)>& ready,
                           std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before any reading, so a condition that already holds succeeds even with a zero
    // timeout.
    if (ready(screen_)) {
      readyAt_ = Clock::now();
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Waits in slices of at most 50 ms, so that a program ending in silence is noticed well before
    // the deadline.
    if (!pump(std::min(left, std::chrono::milliseconds(50)))) {
      reap(false);
      // A program that has ended sends nothing more.
      if (exited_ && !pump(std::chrono::milliseconds(100))) return ready(screen_);
    }
  }
}

bool PtySession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&](const TerminalScreen& screen) { return screen.contains(text); }, timeout);
}

bool PtySession::waitUntilIdle(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  constexpr std::chrono::milliseconds drained{20};
  for (;;) {
    // Output is taken first, because a program blocked on a full terminal would never get as far
    // as waiting for input.
    while (pump(std::chrono::milliseconds(0))) {
    }
    reap(false);
    if (exited_) {
      while (pump(std::chrono::milliseconds(100))) {
      }
      // A program that has ended counts as idle, so callers that need it alive must check
      // exited().
      return true;
    }
    std::optional<Activity> now = activityOf(pid_);
    if (!now) {
      // Without /proc, a pause in the output is the best sign there is.
      while (pump(std::chrono::milliseconds(150))) {
      }
      return true;
    }
    // Bytes still in the terminal's input queue mean the program has more to read, whatever its
    // counters say.
    int queued = 0;
    ioctl(slave_, FIONREAD, &queued);
    if (now->waitingForInput && now->bytesRead >= bytesToRead_ && now->sleeps >= sleepsToPass_ &&
        queued == 0) {
      // What it wrote before it went to sleep may still be on its way.
      while (pump(drained)) {
      }
      return true;
    }
    // Checked after the test for idleness, so even a tiny timeout allows one full attempt.
    if (Clock::now() >= deadline) return false;
    // A short pause between looks at /proc that ends early when output arrives.
    pump(std::chrono::milliseconds(2));
  }
}

bool PtySession::waitUntilSettled(const std::function<bool(const TerminalScreen&)>& ready,
                                  std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !waitUntil(ready, left)) return false;
    // readyAt() is to tell when the condition was first seen in this round, not when the program
    // had settled.
    const Clock::time_point seen = readyAt_;
    if (!waitUntilIdle(std::max(
            std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()))))
      return false;
    // If the finished drawing no longer meets the condition, the loop waits for it again within
    // the same deadline.
    if (ready(screen_)) {
      readyAt_ = seen;
      return true;
    }
  }
}

bool PtySession::waitForExit(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!exited_) {
    if (Clock::now() >= deadline) return false;
    // Output is read all the while, as a program stuck writing to a full terminal could not end.
    // Its state is checked only when 20 ms bring nothing.
    if (!pump(std::chrono::milliseconds(20))) reap(false);
  }
  // The last output can reach the master a moment after the program ended.
  while (pump(std::chrono::milliseconds(100))) {
  }
  return true;
}

termios PtySession::modes() const {
  termios modes{};
  // Asked of the slave, which stays open here, so the modes left behind can still be read after
  // the program has ended.
  tcgetattr(slave_, &modes);
  return modes;
}

// ---------------------------------------------------------------------------
// The game

std::string testCharacterFile(const std::vector<CharacterLine>& overrides) {
  std::vector<std::string> lines = {
      "Tester", "0",  "0",                         // name, race, class
      "10",     "10", "25", "25", "0",  "0", "1",  // hp, max, mp, max, last ac, experience, level
      "16",     "16", "16", "16", "16", "0", "0",  // attributes, last hit, reserved
      "0",      "0",  "5",  "10",                  // pet, name tag, Steel Fullplate, Demonslayer
      "500",    "5",  "5",  "40", "13", "1", "1",  // gold, potions, position, network, zone
  };
  // The 28 values above are followed by 14 zeros to make 42 lines.
  lines.resize(42, "0");
  for (const CharacterLine& line : overrides)
    lines.at(static_cast<std::size_t>(line.line - 1)) = line.value;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir, int columns,
                                                int rows) {
  return std::make_unique<PtySession>(QUENMARL_BINARY, workDir, columns, rows);
}

std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                const PtyOptions& options) {
  return std::make_unique<PtySession>(QUENMARL_BINARY, workDir, options);
}

// Looks at row 24, the last of a 25-row screen; with fewer rows, reading it throws.
bool mapShown(const TerminalScreen& screen) {
  return screen.rowText(24).find(" Pos: ") != std::string::npos;
}

// Recognised by ten full blocks in columns 8 to 17 of row 6, while row 1 lacks the word "Screen".
// The row count is tested first so that the reads stay on the screen.
bool bannerShown(const TerminalScreen& screen) {
  return screen.rows() > 17 && screen.rowText(6, 8, 10) == "██████████" &&
         screen.rowText(1).find("Screen") == std::string::npos;
}

// Waits for a settled screen before the key, so it is not sent while the prompt is still being
// drawn, and then again until the map stands.
bool passLogo(PtySession& session) {
  if (!session.waitUntilSettled([](const TerminalScreen& screen) {
        return screen.contains("Press any key to continue");
      }))
    return false;
  session.send("x");
  return session.waitUntilSettled(mapShown);
}

// Returns true once the map is back. It gives up after 400 keys, or earlier when the program does
// not become idle in time.
bool fightToTheEnd(PtySession& session) {
  if (bannerShown(session.screen())) session.send("x");
  for (int key = 0; key < 400; ++key) {
    // Each key waits until the last one has been dealt with, so the map test sees a finished
    // screen and keys do not pile up.
    if (!session.waitUntilIdle()) return false;
    if (mapShown(session.screen())) return true;
    // Attack from the menu; any key ends a round's messages.
    session.send("a");
  }
  return false;
}
