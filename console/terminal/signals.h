// Signals while the terminal is in the game's hands. Hang-up, termination and
// interrupt only note the signal: the blocked key read returns and the main
// flow restores the terminal and ends. Crash signals give the terminal back as
// far as a handler may, then take their default action.
#pragma once

#include <string_view>

struct termios;

// Installed before curses starts, so curses keeps its hands off these signals.
void installSignalHandlers();

// The hang-up, termination or interrupt signal that arrived; 0 if none.
int pendingTerminationSignal();

// What the crash handler uses: the terminal mode to put back and the bytes
// that leave the full-screen mode. Armed while curses owns the terminal.
void prepareCrashRestore(const termios& shellMode, std::string_view resetSequence);
void armCrashRestore(bool armed);

// Ends the process as the signal would have, with its default action.
[[noreturn]] void dieBySignal(int signalNumber);
