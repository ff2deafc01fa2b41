/*
 * Checks how console colour numbers and attribute bytes become curses colours, first number by
 * number through cursesColour, then as whole cells through cellColours at each colour depth, where
 * bold and reverse stand in for colours the terminal lacks.
 */
#include "console/terminal/colours.h"

#include <gtest/gtest.h>

#include "console/terminal/curses_wide.h"

TEST(TerminalColours, ConsoleColoursAreCursesColours) {
  // Indexed by the console's low three bits, where blue is 1 and red is 4, while curses has them
  // the other way round. Colour 12 is dark[4] + 8, so 1 + 8 = 9.
  const int dark[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int colour = 0; colour < 16; ++colour)
    EXPECT_EQ(cursesColour(colour), dark[colour & 7] + (colour & 8)) << colour;
}

TEST(TerminalColours, AttributesByColourDepth) {
  struct Case {
    int attribute;
    ColourDepth depth;
    CellColours expected;  // foreground, background, bold, reverse
  };
  // The low four bits are the foreground, the high four the background: 31 is 0x1F, 15 on 1.
  // Without colours a background other than 0 turns into reverse, even the 8 of 0x87.
  const Case cases[] = {
      {31, ColourDepth::sixteen, {15, COLOR_BLUE, false, false}},  // the frame
      {30, ColourDepth::sixteen, {11, COLOR_BLUE, false, false}},  // yellow on blue
      {9, ColourDepth::sixteen, {12, COLOR_BLACK, false, false}},
      {6, ColourDepth::sixteen, {COLOR_YELLOW, COLOR_BLACK, false, false}},
      {0xC4, ColourDepth::sixteen, {COLOR_RED, 9, false, false}},
      {31, ColourDepth::eight, {COLOR_WHITE, COLOR_BLUE, true, false}},
      {7, ColourDepth::eight, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0xC9,
       ColourDepth::eight,
       {COLOR_BLUE, COLOR_RED, true, false}},  // bright background: its dark twin
      {31, ColourDepth::none, {COLOR_WHITE, COLOR_BLACK, true, true}},
      {15, ColourDepth::none, {COLOR_WHITE, COLOR_BLACK, true, false}},
      {7, ColourDepth::none, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x87, ColourDepth::none, {COLOR_WHITE, COLOR_BLACK, false, true}},
  };
  for (const Case& c : cases) {
    const CellColours got = cellColours(static_cast<std::uint8_t>(c.attribute), c.depth);
    EXPECT_EQ(got, c.expected) << "attribute " << c.attribute << " depth "
                               << static_cast<int>(c.depth) << ": got " << got.foreground << "/"
                               << got.background << " bold " << got.bold << " reverse "
                               << got.reverse;
  }
}
