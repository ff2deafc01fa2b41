// What the terminal description says the terminal can do, asked once curses
// has read it and before it takes the terminal over.
#pragma once

// False for a terminal with no description, and for one that cannot move
// its cursor (TERM=dumb, a printing terminal): neither can show the game.
bool terminalCanShowTheGame();
