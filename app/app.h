// The top of the program: the loop that runs whichever screen was named next,
// and the whole game from start-up to quit.
#pragma once

#include <cstdint>

#include "game/game.h"

// Runs one screen and returns the screen it names next.
Screen runScreen(Screen screen);
// Runs screens from `first` until one names Screen::Quit.
void runScreens(Screen first);
// game_end.cpp: what a signal or leaving from outside the screens keeps.
// Before start-up: nothing is saved yet.
void prepareGameEnd();
// From here on the character is saved when the game is made to end.
void noteCharacterMade();
// Start-up, then the screens; returns the exit code.
int runGame(std::uint32_t seed);
