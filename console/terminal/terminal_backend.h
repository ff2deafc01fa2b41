// The inside of the terminal backend, shared by its start and end
// (terminal_start.cpp) and its object (terminal_backend.cpp).
#pragma once

#include "console/terminal/colours.h"

// Whether curses has the terminal: from a good start until restoreTerminal.
extern bool cursesActive;

// Makes the backend for the terminal curses has just set up, and installs it.
void installTerminalBackend(bool unicode, ColourDepth depth, bool lineFeedReturns);
