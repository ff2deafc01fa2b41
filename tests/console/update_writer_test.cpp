// The game's own screen update, read back through the xterm screen model:
// whatever the bytes, the terminal must end up showing the grid.
#include "console/terminal/update_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "console/terminal/colours.h"
#include "console/terminal/cp437.h"
#include "console/terminal/terminal_capabilities.h"
#include "support/terminal_screen.h"
#include "support/xterm_codes.h"

namespace {

TerminalDescription describe(const char* type, ColourDepth depth, ScreenPlace place = {}) {
  TerminalDescription terminal;
  EXPECT_TRUE(capabilitiesOf(type, terminal.capabilities)) << type;
  terminal.glyphs = utf8Glyphs();
  terminal.depth = depth;
  terminal.place = place;
  // The strict comparison, so every cell's colours can be checked.
  terminal.blankForegrounds = true;
  return terminal;
}

Cell& at(CellGrid& cells, int column, int row) {
  return cells[static_cast<std::size_t>(row * screenWidth + column)];
}

CellGrid filled(Cell cell) {
  CellGrid cells{};
  cells.fill(cell);
  return cells;
}

// A zone screen in miniature: a blue title bar, a map of shades, walls and
// text in several colours, the player, and a status bar on the last row.
CellGrid zoneScreen(int playerColumn) {
  CellGrid cells = filled({' ', 0x0F});
  for (int column = 0; column < screenWidth; ++column) {
    at(cells, column, 0) = {' ', 0x1F};
    at(cells, column, screenHeight - 1) = {' ', 0x1F};
  }
  for (int row = 2; row < 20; ++row)
    for (int column = 0; column < 60; ++column)
      at(cells, column, row) = {(row + column) % 7 == 0 ? std::uint8_t{0xB1} : std::uint8_t{0xDB},
                                (row % 3 == 0) ? std::uint8_t{0x06} : std::uint8_t{0x02}};
  const std::string title = "Ashen Road";
  for (std::size_t i = 0; i < title.size(); ++i)
    at(cells, 2 + static_cast<int>(i), 0) = {static_cast<std::uint8_t>(title[i]), 0x1E};
  at(cells, 79, 24) = {'#', 0x4F};
  at(cells, playerColumn, 10) = {0x02, 0x0F};
  return cells;
}

// The screen shows the grid as a player would see it.
void expectShows(const TerminalScreen& screen, const CellGrid& cells,
                 const TerminalDescription& terminal, const std::string& name) {
  const ScreenPlace& place = terminal.place;
  int wrong = 0;
  for (int row = 0; row < screenHeight && wrong < 5; ++row)
    for (int column = 0; column < screenWidth && wrong < 5; ++column) {
      const Cell cell = cells[static_cast<std::size_t>(row * screenWidth + column)];
      const ScreenCell& shown = screen.cell(place.originX + column, place.originY + row);
      CellColours colours = cellColours(cell.attr, terminal.depth);
      if (isBlockOrShade(cell.ch)) colours.bold = false;
      // Without colours the terminal's own stand for every cell's.
      if (terminal.depth == ColourDepth::none) colours.foreground = colours.background = -1;
      const char32_t glyph = cp437ToUnicode(cell.ch);
      const bool blank = glyph == U' ';
      const bool same = shown.glyph == glyph && shown.background == colours.background &&
                        shown.foreground == colours.foreground &&
                        shown.reverse == colours.reverse && (blank || shown.bold == colours.bold);
      if (!same) {
        ++wrong;
        ADD_FAILURE() << name << ": cell " << column << "," << row << " shows U+" << std::hex
                      << static_cast<int>(shown.glyph) << std::dec << " " << shown.foreground << "/"
                      << shown.background << " bold " << shown.bold << ", wanted "
                      << colours.foreground << "/" << colours.background << " bold "
                      << colours.bold;
      }
    }
}

// Sends the first grid to an unknown terminal, then each next one, and
// checks the screen after each.
std::string playThrough(const TerminalDescription& terminal, const std::vector<CellGrid>& grids,
                        const std::string& name, TerminalScreen& screen) {
  WriterState state;
  std::string last;
  const CellGrid* before = nullptr;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    last = encodeUpdate(terminal, before, grids[i], {}, state);
    screen.feed(last);
    expectShows(screen, grids[i], terminal, name + " update " + std::to_string(i));
    before = &grids[i];
  }
  return last;
}

TEST(TerminalUpdateWriter, TurnsEachScreenIntoTheNext) {
  struct Case {
    std::string name;
    std::vector<CellGrid> grids;
  };
  CellGrid colourRow = zoneScreen(30);
  for (int column = 0; column < screenWidth; ++column)
    at(colourRow, column, 21) = {static_cast<std::uint8_t>('a' + column % 26),
                                 static_cast<std::uint8_t>(column % 256)};
  CellGrid lastCell = zoneScreen(30);
  at(lastCell, 79, 24) = {0xDB, 0x2C};
  at(lastCell, 79, 23) = {'x', 0x70};
  CellGrid erasedEnds = zoneScreen(30);
  for (int row = 2; row < 20; ++row)
    for (int column = 20; column < screenWidth; ++column) at(erasedEnds, column, row) = {' ', 0x0F};
  const Case cases[] = {
      {"walk", {zoneScreen(30), zoneScreen(31), zoneScreen(32), zoneScreen(31)}},
      {"full repaint",
       {filled({' ', 0x0F}), zoneScreen(30), filled({'.', 0x1E}), filled({' ', 0x1C}),
        zoneScreen(30)}},
      {"colour changes", {zoneScreen(30), colourRow, zoneScreen(30)}},
      {"last cell", {zoneScreen(30), lastCell, zoneScreen(30)}},
      {"row ends erased", {zoneScreen(30), erasedEnds, zoneScreen(30)}},
  };
  const std::pair<const char*, ColourDepth> terminals[] = {
      {"xterm-256color", ColourDepth::sixteen},
      {"xterm", ColourDepth::eight},
      {"vt100", ColourDepth::none},
  };
  for (const auto& [type, depth] : terminals)
    for (const Case& c : cases) {
      const TerminalDescription terminal = describe(type, depth);
      TerminalScreen screen(screenWidth, screenHeight);
      playThrough(terminal, c.grids, c.name + " on " + type, screen);
      // vt100's reset ends in a shift-in, which the xterm model notes as odd.
      if (depth != ColourDepth::none) {
        EXPECT_TRUE(screen.oddities().empty()) << c.name << ": " << screen.oddities().front();
      }
    }
}

// Random grids of every byte and colour, one after another, also with the
// grid in the middle of a larger window whose margins stay black.
TEST(TerminalUpdateWriter, RandomScreensInAnyPlace) {
  std::mt19937 random(20261218);
  std::vector<CellGrid> grids;
  CellGrid cells = filled({' ', 0x0F});
  for (int update = 0; update < 40; ++update) {
    const int changes = update % 5 == 0 ? 2000 : 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < changes; ++i) {
      Cell& cell = cells[random() % cells.size()];
      cell = {static_cast<std::uint8_t>(random() % 4 == 0 ? ' ' : random() % 256),
              static_cast<std::uint8_t>(random() % 256)};
    }
    grids.push_back(cells);
  }
  for (const ScreenPlace place : {ScreenPlace{}, ScreenPlace{100, 30, 10, 2}}) {
    const TerminalDescription terminal = describe("xterm-256color", ColourDepth::sixteen, place);
    TerminalScreen screen(place.columns, place.rows);
    playThrough(terminal, grids, "at " + std::to_string(place.originX), screen);
    for (int row = 0; row < place.rows; ++row)
      for (int column = 0; column < place.columns; ++column) {
        const bool margin = column < place.originX || column >= place.originX + screenWidth ||
                            row < place.originY || row >= place.originY + screenHeight;
        if (margin) {
          EXPECT_EQ(screen.cell(column, row).glyph, U' ') << column << "," << row;
          EXPECT_EQ(screen.cell(column, row).background, 0) << column << "," << row;
        }
      }
    EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
  }
}

TEST(TerminalUpdateWriter, SendsOnlyTheChangeInItsShortestForm) {
  const TerminalDescription terminal = describe("xterm-256color", ColourDepth::sixteen);
  WriterState state;
  const CellGrid start = zoneScreen(30);
  const CellGrid step = zoneScreen(31);
  const CellGrid next = zoneScreen(32);
  encodeUpdate(terminal, nullptr, start, {}, state);
  EXPECT_EQ(encodeUpdate(terminal, &start, start, {}, state), "");
  encodeUpdate(terminal, &start, step, {}, state);
  // One cell back, the map in green, and the player right after it: only
  // the foreground changes.
  EXPECT_EQ(encodeUpdate(terminal, &step, next, {}, state),
            "\b\x1b[32m\xe2\x96\x88\x1b[97m\xe2\x98\xbb");
}

// A run of blanks inside a row is erased in place and the cursor moved past
// it, where the terminal can (ech), rather than written blank by blank; a
// terminal without ech gets the blanks.
TEST(TerminalUpdateWriter, ErasesARunOfBlanksInsideARow) {
  CellGrid text = zoneScreen(30);
  CellGrid gap = text;
  for (int column = 10; column < 40; ++column) at(gap, column, 5) = {' ', 0x0F};
  for (const auto& [type, ech] : {std::pair{"xterm-256color", true}, std::pair{"vt100", false}}) {
    SCOPED_TRACE(type);
    const TerminalDescription terminal =
        describe(type, ech ? ColourDepth::sixteen : ColourDepth::none);
    TerminalScreen screen(screenWidth, screenHeight);
    const std::string bytes = playThrough(terminal, {text, gap}, type, screen);
    EXPECT_EQ(bytes.find("\x1b[30X") != std::string::npos, ech) << bytes;
    if (ech) {
      EXPECT_LT(bytes.size(), 20u) << bytes;
    }
  }
}

// Outside UTF-8 the box pieces are the line-drawing set's letters; the set is
// switched on and off between them and the text.
TEST(TerminalUpdateWriter, DrawsLineArtInTheLineDrawingSet) {
  TerminalDescription terminal = describe("xterm-256color", ColourDepth::sixteen);
  for (int byte = 0x80; byte < 0x100; ++byte)
    terminal.glyphs[static_cast<std::size_t>(byte)] = {{'?'}, 1, false};
  const std::pair<std::uint8_t, char> pieces[] = {{0xC4, 'q'}, {0xB3, 'x'}, {0xDA, 'l'},
                                                  {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}};
  for (const auto& [byte, letter] : pieces) terminal.glyphs[byte] = {{letter}, 1, true};
  auto box = [](const char* inside) {
    CellGrid cells = filled({' ', 0x0F});
    const std::string rows[] = {"\xDA\xC4\xC4\xC4\xC4\xBF", std::string("\xB3") + inside + "\xB3",
                                "\xC0\xC4\xC4\xC4\xC4\xD9"};
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 6; ++column)
        at(cells, 5 + column, 2 + row) = {
            static_cast<std::uint8_t>(rows[row][static_cast<std::size_t>(column)]), 0x1F};
    return cells;
  };
  TerminalScreen screen(screenWidth, screenHeight);
  WriterState state;
  const CellGrid first = box("ab q");
  const CellGrid second = box("cd x");
  screen.feed(encodeUpdate(terminal, nullptr, first, {}, state));
  screen.feed(encodeUpdate(terminal, &first, second, {}, state));
  EXPECT_EQ(screen.rowText(2, 5, 6), "┌────┐");
  EXPECT_EQ(screen.rowText(3, 5, 6), "│cd x│");
  EXPECT_EQ(screen.rowText(4, 5, 6), "└────┘");
  EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
}

TEST(TerminalUpdateWriter, LeavesAVisibleCursorWhereTheGamePutIt) {
  const TerminalDescription terminal = describe("xterm-256color", ColourDepth::sixteen);
  TerminalScreen screen(screenWidth, screenHeight);
  WriterState state;
  screen.feed(encodeUpdate(terminal, nullptr, zoneScreen(30), {true, 5, 7}, state));
  screen.feed("Z");
  EXPECT_EQ(screen.cell(5, 7).glyph, U'Z');
}

}  // namespace
