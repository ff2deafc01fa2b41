// The window title, on terminals that have one.
#pragma once

#include <string>

// The bytes that set the title on the terminal curses has set up: its status
// line when it has a real one, otherwise the xterm title sequence where the
// terminal is known to take it; empty for the others. Only printable ASCII of
// the title is kept.
std::string windowTitleSequence(const char* title);
