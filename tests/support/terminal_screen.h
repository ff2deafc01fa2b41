// A small xterm screen model: what a terminal would make of the bytes a
// program sends, for reading back the glyphs and colours a player would see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One cell as an xterm shows it. Colours are xterm colour numbers (0-255);
// -1 is the terminal's default colour.
struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

// What an xterm-256color terminal would make of a byte stream: the cells, the
// cursor, the modes a program may switch, and the window titles it was asked
// to show. Anything no well-behaved program sends (a bare control byte, a C1
// control, a byte that is not UTF-8) is noted in `oddities`.
class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows);

  void feed(std::string_view bytes);
  // The window changed size: content stays at the top left, as in xterm.
  void resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const ScreenCell& cell(int column, int row) const;
  std::string rowText(int row) const;  // UTF-8, trailing blanks kept
  std::string rowText(int row, int column, int length) const;
  bool contains(std::string_view utf8) const;
  std::string dump() const;

  bool cursorVisible() const { return cursorVisible_; }
  bool alternateScreen() const { return alternate_; }
  bool applicationCursorKeys() const { return applicationCursorKeys_; }
  bool applicationKeypad() const { return applicationKeypad_; }
  const std::vector<std::string>& titles() const { return titles_; }
  const std::vector<std::string>& oddities() const { return oddities_; }

 private:
  enum class State {
    ground,
    escape,
    escapeIntermediate,
    csi,
    osc,
    oscEscape,
    string,
    stringEscape
  };
  struct Cursor {
    int column = 0;
    int row = 0;
    ScreenCell pen;
    bool pendingWrap = false;
    bool lineDrawing = false;
  };

  void byte(std::uint8_t value);
  void codePoint(char32_t value);
  void control(char32_t value);
  void print(char32_t glyph);
  void escapeFinal(char final);
  void csiFinal(char final);
  void oscEnd();
  void selectGraphics();
  void setMode(bool on);
  int parameter(std::size_t index, int fallback) const;

  ScreenCell& at(int column, int row);
  ScreenCell blank() const;
  void eraseCells(int row, int from, int to);
  void scrollUp(int top, int bottom, int count);
  void scrollDown(int top, int bottom, int count);
  void lineFeed();
  void moveTo(int column, int row);
  void switchScreen(bool alternate);

  int columns_;
  int rows_;
  std::vector<ScreenCell> cells_;
  std::vector<ScreenCell> otherCells_;  // the screen not shown (main or alternate)
  Cursor cursor_;
  Cursor saved_;
  int top_ = 0;
  int bottom_ = 0;
  bool insertMode_ = false;
  bool autoWrap_ = true;
  bool cursorVisible_ = true;
  bool alternate_ = false;
  bool applicationCursorKeys_ = false;
  bool applicationKeypad_ = false;
  char32_t lastGlyph_ = U' ';

  State state_ = State::ground;
  std::string sequence_;  // parameters and intermediates of the current sequence
  std::string osc_;
  char32_t utf8Value_ = 0;
  int utf8Remaining_ = 0;
  std::vector<std::string> titles_;
  std::vector<std::string> oddities_;
};
