// Decoding what a program sends: UTF-8, control bytes, escape and control
// sequences, graphic renditions, modes and window titles.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/terminal_screen.h"

namespace {

std::string hexByte(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// Takes one byte through the state machine. String states come first and work on raw bytes, so
// UTF-8 in a title is stored undecoded; in the other states bytes are assembled into code points
// before codePoint() sees them.
void TerminalScreen::byte(std::uint8_t value) {
  if (state_ == State::osc || state_ == State::oscEscape || state_ == State::string ||
      state_ == State::stringEscape) {
    const bool inOsc = state_ == State::osc || state_ == State::oscEscape;
    const bool afterEscape = state_ == State::oscEscape || state_ == State::stringEscape;
    if (value == 0x07 || (afterEscape && value == '\\')) {
      if (inOsc) oscEnd();
      state_ = State::ground;
    } else if (value == 0x1B) {
      state_ = inOsc ? State::oscEscape : State::stringEscape;
    } else if (afterEscape) {
      // An escape that does not end the string starts a sequence of its own.
      if (inOsc) oscEnd();
      // For ESC ] 2;Hi ESC [ the title "Hi" is recorded, then '[' is fed again in the escape state
      // and opens a control sequence.
      state_ = State::escape;
      sequence_.clear();
      byte(value);
    } else if (inOsc) {
      osc_.push_back(static_cast<char>(value));
    }
    return;
  }
  if (utf8Remaining_ > 0) {
    if ((value & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 94 80 starts as 0x2, becomes 0x94, then 0x2500,
      // which is printed as one glyph.
      utf8Value_ = (utf8Value_ << 6) | (value & 0x3F);
      if (--utf8Remaining_ == 0) codePoint(utf8Value_);
      return;
    }
    // The byte that broke the sequence is not lost: it falls through and is decoded as a start of
    // its own.
    oddities_.push_back("an unfinished UTF-8 sequence before " + hexByte(value));
    utf8Remaining_ = 0;
  }
  if (value < 0x80) {
    // Lead bytes begin at 0xC2 because C0 and C1 could only encode ASCII in overlong form, and end
    // at 0xF4 because higher ones lie past U+10FFFF. A stray continuation byte ends in the last
    // branch.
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

void TerminalScreen::codePoint(char32_t value) {
  if (value >= 0x80 && value <= 0x9F) {
    oddities_.push_back("the C1 control " + hexByte(value));
    return;
  }
  // Control characters act at once even inside an unfinished sequence and, apart from ESC, CAN and
  // SUB, leave its state alone: in ESC [ 3 CR 1 m the carriage returns, then 31 is applied.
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
        // The contents of these strings are dropped; byte() just looks for their end.
        state_ = State::string;
      } else if (value >= 0x20 && value <= 0x2F) {
        sequence_.push_back(static_cast<char>(value));
        state_ = State::escapeIntermediate;
      } else {
        // The state goes back to ground before the final byte is acted on, here and in the two
        // cases below.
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
      // Parameter and intermediate bytes are collected together; csiFinal() tells them apart.
      if (value >= 0x20 && value <= 0x3F) {
        sequence_.push_back(static_cast<char>(value));
      } else {
        state_ = State::ground;
        // A character beyond ASCII cannot end a sequence, so the sequence is dropped.
        if (value <= 0x7E) csiFinal(static_cast<char>(value));
      }
      return;
    default: return;
  }
}

// Carries out a control character. Those that move the cursor also cancel a pending wrap, or the
// next glyph would jump to a new line.
void TerminalScreen::control(char32_t value) {
  switch (value) {
    case 0x1B:
      state_ = State::escape;
      sequence_.clear();
      return;
    case 0x18:
    case 0x1A: state_ = State::ground; return;
    case 0x08:
      if (cursor_.column > 0) --cursor_.column;
      cursor_.pendingWrap = false;
      return;
    case 0x09:
      // Tab stops are fixed at every eighth column: column 8 goes to 16, and column 79 of 80 stays
      // at 79.
      cursor_.column = std::min(columns_ - 1, (cursor_.column / 8 + 1) * 8);
      cursor_.pendingWrap = false;
      return;
    case 0x0A:
    case 0x0B:
    // The column is kept; a program that wants the left edge sends a carriage return too.
    case 0x0C: lineFeed(); return;
    case 0x0D:
      cursor_.column = 0;
      cursor_.pendingWrap = false;
      return;
    case 0x07: oddities_.push_back("a bell outside a title"); return;
    default: oddities_.push_back("the control byte " + hexByte(value));
  }
}

void TerminalScreen::escapeFinal(char final) {
  if (sequence_ == "(") {
    // Final '0' selects line drawing, and any other set selected this way switches it off.
    cursor_.lineDrawing = final == '0';
    return;
  }
  if (!sequence_.empty()) return;  // other character sets, line sizes
  switch (final) {
    case '7': saved_ = cursor_; return;
    case '8':
      cursor_ = saved_;
      // The screen may have shrunk since the save, so the position is clamped again; this also
      // drops a saved pending wrap.
      moveTo(cursor_.column, cursor_.row);
      return;
    case 'D': lineFeed(); return;
    case 'E':
      cursor_.column = 0;
      lineFeed();
      return;
    case 'M':
      cursor_.pendingWrap = false;
      // Moving up from the top margin scrolls the region down. Above the region the cursor climbs
      // to row 0 and stays there.
      if (cursor_.row == top_)
        scrollDown(top_, bottom_, 1);
      else if (cursor_.row > 0)
        --cursor_.row;
      return;
    // A full reset: the size is all that carries over from the old model.
    case 'c': *this = TerminalScreen(columns_, rows_); return;
    case '=': applicationKeypad_ = true; return;
    case '>': applicationKeypad_ = false; return;
    case 'H':
    case '\\': return;
    default: oddities_.push_back(std::string("the escape sequence ESC ") + final);
  }
}

// Reads the parameter at `index`, counted from 0, out of `sequence_`. A missing or empty one gives
// `fallback`: in "5;;7" index 1 and index 3 both do, while index 2 gives 7.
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
    // The cap keeps a long run of digits from overflowing int, here and in later sums with a
    // cursor position.
    value = std::min(value * 10 + (sequence_[i] - '0'), 100000);
    digits = true;
  }
  return digits ? value : fallback;
}

// Carries out a finished control sequence, whose parameters are still in `sequence_`. Sequences
// with intermediate bytes or a private prefix are sorted out first, since the same final letter
// means something else there.
void TerminalScreen::csiFinal(char final) {
  const char prefix = sequence_.empty() ? '\0' : sequence_.front();
  // strchr also finds the terminating zero, so an empty sequence needs the second test.
  const bool isPrivate = std::strchr("?<=>", prefix) != nullptr && prefix != '\0';
  const bool hasIntermediate = sequence_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
  const int first = parameter(0, 0);
  // Zero or a missing count means one for moves and edits; erases and modes use `first`, where 0
  // has its own meaning.
  const int count = std::max(1, first);
  const int row = cursor_.row;
  const int column = cursor_.column;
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
    if (prefix == '?' && (final == 'h' || final == 'l')) setMode(final == 'h');
    return;
  }
  switch (final) {
    case '@':
      // Runs from the right so that each cell is read before it is overwritten. With column 10 and
      // count 3, column 13 takes the old column 10, and 10 to 12 become blank.
      for (int x = columns_ - 1; x >= column; --x)
        at(x, row) = x - count >= column ? at(x - count, row) : blank();
      return;
    // The margin stops the cursor only if it starts inside or below it; from above the region it
    // can go up to row 0. Case 'B' mirrors this at the bottom.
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
    // The row comes first and both count from 1, so "5;10" goes to row 4, column 9.
    case 'f': moveTo(std::max(1, parameter(1, 1)) - 1, count - 1); return;
    case 'I':
      for (int i = 0; i < count; ++i) control(0x09);
      return;
    case 'Z': {
      int x = column;
      // From column 17 one step back gives 16, and from 16 it gives 8.
      for (int i = 0; i < count && x > 0; ++i) x = ((x - 1) / 8) * 8;
      moveTo(x, row);
      return;
    }
    case 'J':
      // Erasing includes the cursor's own cell in both directions and leaves the cursor where it
      // is. Other values do nothing.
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
      // Lines are inserted at the cursor row, so just the part of the region from there down
      // moves; outside the margins nothing scrolls.
      if (row >= top_ && row <= bottom_) scrollDown(row, bottom_, count);
      moveTo(0, row);
      return;
    case 'M':
      if (row >= top_ && row <= bottom_) scrollUp(row, bottom_, count);
      moveTo(0, row);
      return;
    case 'P':
      // Runs from the left, as the cells come from the right and must be read before they are
      // replaced.
      for (int x = column; x < columns_; ++x)
        at(x, row) = x + count < columns_ ? at(x + count, row) : blank();
      return;
    case 'S': scrollUp(top_, bottom_, count); return;
    case 'T': scrollDown(top_, bottom_, count); return;
    case 'X': eraseCells(row, column, column + count - 1); return;
    case 'b':
      // `lastGlyph_` is already translated from line drawing, and those glyphs lie outside the
      // translated range, so printing it again leaves it unchanged.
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
      // Margins count from 1 and default to the full height: "5;20" gives rows 4 to 19. A region
      // of fewer than two rows is refused, though the cursor still goes home.
      const int top = std::max(1, parameter(0, 1)) - 1;
      const int bottom = std::min(rows_, std::max(1, parameter(1, rows_))) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
      }
      moveTo(0, 0);
      return;
    }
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

// Switches each listed mode in turn; -1 from parameter() marks the end of the list. Unknown modes
// are passed over.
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
          // The cursor is saved before the switch and restored after the way back, so the shell's
          // screen resumes where it was. The alternate grid is cleared on each entry, unlike with
          // 47 and 1047.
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

// Applies the codes from left to right to the pen, which print() copies into each cell. No
// parameters at all counts as a single 0, a reset.
void TerminalScreen::selectGraphics() {
  ScreenCell& pen = cursor_.pen;
  for (std::size_t i = 0;; ++i) {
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
      // Bright colours follow the eight normal ones: 93 becomes 11.
      pen.foreground = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      pen.background = code - 100 + 8;
    } else if (code == 39) {
      // -1 stands for the terminal's default colour.
      pen.foreground = -1;
    } else if (code == 49) {
      pen.background = -1;
    } else if (code == 38 || code == 48) {
      int& colour = code == 38 ? pen.foreground : pen.background;
      if (parameter(i + 1, -1) == 5) {
        colour = parameter(i + 2, -1);
        // Skips the arguments, or the colour number would be read as a code of its own: in 38;5;1
        // the 1 would turn on bold.
        i += 2;
      } else if (parameter(i + 1, -1) == 2) {
        // The bit above the 24 colour bits keeps direct colours apart from palette numbers:
        // 255;128;0 becomes 0x1FF8000, and black is 0x1000000 rather than 0.
        colour = 0x1000000 | (parameter(i + 2, 0) << 16) | (parameter(i + 3, 0) << 8) |
                 parameter(i + 4, 0);
        i += 4;
      }
    }
  }
}

// Records a title for kinds 0 and 2. Only the first semicolon separates, so "2;a;b" gives the
// title "a;b". The control byte check covers strings of every kind.
void TerminalScreen::oscEnd() {
  const std::size_t separator = osc_.find(';');
  const std::string kind = osc_.substr(0, separator);
  if ((kind == "0" || kind == "2") && separator != std::string::npos)
    titles_.push_back(osc_.substr(separator + 1));
  for (char value : osc_)
    if (static_cast<unsigned char>(value) < 0x20) oddities_.push_back("a control byte in a title");
  osc_.clear();
}
