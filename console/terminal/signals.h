// Signals while the terminal is in the game's hands. Handlers only note what
// arrived: a blocked key read returns and the main flow acts on it. Crash
// signals give the terminal back as far as a handler may, then take their
// default action.
#pragma once

#include <string_view>

struct termios;

// Installed before curses starts, so curses keeps its hands off these signals.
void installSignalHandlers();

// The signal that asks the program to end, once; 0 if none or already taken.
// The first to arrive is the one: later ones cannot cut short its handling.
int takeTerminationSignal();
// Hang-up, termination and interrupt end the game as leaving it does; any
// other terminating signal gives the terminal back and ends at once.
bool signalKeepsGame(int signalNumber);

// How many signals the handlers have noted so far: a key read that failed
// while this changed was interrupted, not refused by a vanished terminal.
int signalArrivals();

// A stop asked from the terminal (Ctrl-Z), and a continue after any stop.
bool takeStopRequest();
bool takeContinued();
// Stops the process as the stop key would have; returns once continued.
void stopAsTheStopKeyWould();

// What the crash handler uses: the terminal mode to put back and the bytes
// that leave the full-screen mode. Armed while curses owns the terminal.
void prepareCrashRestore(const termios& shellMode, std::string_view resetSequence);
void armCrashRestore(bool armed);

// Ends the process as the signal would have, with its default action.
[[noreturn]] void dieBySignal(int signalNumber);
