// A terminal's capabilities read from its terminfo description, for the
// game's own screen update.
#pragma once

#include <string>

#include "console/terminal/update_writer.h"

// A string capability of the terminal curses has set up, without the
// padding marks ("$<5>") that only the curses output routine understands;
// empty when the terminal lacks it.
std::string capabilityText(const char* name);
// The capabilities of the terminal curses has set up. `lineFeedReturns`: the
// tty turns a line feed into a carriage return and line feed.
TerminalCapabilities currentCapabilities(bool lineFeedReturns);
// Those of a terminal type from the terminfo database, without touching a
// terminal; false when the type is unknown.
bool capabilitiesOf(const char* terminalType, TerminalCapabilities& capabilities);
