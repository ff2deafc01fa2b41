// The benchmark's seam in the terminal backend: what a present that fits the
// window sends. The game has one way, its own update writer; the benchmark
// (bench/) puts its yardsticks here, to measure that way against them.
#pragma once

#include <string>

#include "console/terminal/cell_painter.h"
#include "console/terminal/update_writer.h"

struct PresentWork {
  TerminalDescription& terminal;  // its place set to where the grid sits
  WriterState& writer;
  CellPainter& painter;   // the backend's own colour pairs, for drawing through curses
  const CellGrid* shown;  // what the terminal shows; null when unknown
  const CellGrid& next;
  CursorTarget cursor;
};

// The bytes to send; or none, when curses drew the grid and sent it itself.
struct PresentOutput {
  std::string bytes;
  bool throughCurses = false;
};

using PresentDrawer = PresentOutput (*)(PresentWork& work);
// Null puts the game's own writer back.
void setPresentDrawer(PresentDrawer drawer);
