// The game's own screen update: the bytes that turn what the terminal shows
// into the next grid, built from the terminal's own capabilities. Changed
// cells are visited in reading order; each is reached by the cheapest cursor
// move the terminal offers (absolute, relative, or writing through the
// unchanged cells between), the pen changes only where the colour does, in
// one SGR where the terminal's sequences allow it, and a run of blanks, a
// row's blank end or the whole screen is erased where that is shorter. Pure: no terminal is
// touched, so tests feed grids and read the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "console/grid.h"
#include "console/terminal/colours.h"
#include "console/terminal/terminal_glyphs.h"

// What a terminal offers, as terminfo describes it. Parameterised entries
// are terminfo formats; an empty entry is one the terminal lacks.
struct TerminalCapabilities {
  std::string cursorAddress;              // cup
  std::string column, row;                // hpa, vpa
  std::string right, left, down, up;      // cuf, cub, cud, cuu
  std::string right1, left1, down1, up1;  // cuf1, cub1, cud1, cuu1
  std::string carriageReturn;             // cr
  std::string reset, bold, reverse;       // sgr0, bold, rev
  std::string foreground, background;     // setaf, setab
  std::string lineArtOn, lineArtOff;      // smacs, rmacs
  std::string eraseLine, clearScreen;     // el, clear
  std::string eraseChars;                 // ech: blanks from the cursor on, which stays
  std::string home, eraseBelow;           // home, ed
  std::string wrapOff, wrapOn;            // rmam, smam
  bool erasesInPenColour = false;         // bce
  bool autoMargins = false;               // am
  bool wrapsLate = false;                 // xenl: a glyph in the last column waits to wrap
  bool lineFeedReturns = false;           // the tty turns a line feed into a new line
};

// The terminal the grid is shown on: its size and where the grid sits.
struct ScreenPlace {
  int columns = screenWidth;
  int rows = screenHeight;
  int originX = 0;
  int originY = 0;
};

// How a cell is drawn: colours as the terminal's numbers, the attributes,
// and the character set.
struct Pen {
  CellColours colours;
  bool lineArt = false;
  bool operator==(const Pen&) const = default;
};

// What the writer knows of the terminal between updates, in its own
// coordinates; -1 where unknown.
struct WriterState {
  int row = -1;
  int column = -1;
  bool penKnown = false;
  bool lineArtKnown = false;  // the character set, once sent
  Pen pen;
};

struct TerminalDescription {
  TerminalCapabilities capabilities;
  GlyphTable glyphs;
  ColourDepth depth = ColourDepth::sixteen;
  ScreenPlace place;
  // On, a blank keeps its foreground colour too (the terminal holds it, and
  // some cursors show it); off, as the game runs, blanks are told apart by
  // what a player sees of them: their background.
  bool blankForegrounds = false;
  // tiparm's answers, kept: updates ask for the same few again and again.
  mutable std::unordered_map<std::uint64_t, std::string> formatted;
};

// Where the terminal's cursor is left; none when it is hidden.
struct CursorTarget {
  bool visible = false;
  int x = 0;
  int y = 0;
};

// The bytes that turn `before` (what the terminal shows; null when unknown)
// into `after`; `state` is the terminal's before and after.
std::string encodeUpdate(const TerminalDescription& terminal, const CellGrid* before,
                         const CellGrid& after, CursorTarget cursor, WriterState& state);
