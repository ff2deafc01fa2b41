// The terminal backend: presents the console grid in a real terminal through
// ncursesw and turns terminal keys into the console's key bytes.
#pragma once

#include <string>

// A write past the file-size limit fails like a full disk instead of ending
// the program; first of all, before the program writes any file.
void ignoreFileSizeSignal();
// Starts curses on the controlling terminal and installs the backend.
// Returns false with a message when standard input or output is no terminal.
bool startTerminalBackend(std::string& error);
// Restores the terminal; safe to call more than once.
void restoreTerminal();
