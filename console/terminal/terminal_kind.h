// What the terminal description says the terminal can do, asked before curses
// takes the terminal over.
#pragma once

// False for a terminal that cannot move its cursor (TERM=dumb, a printing
// terminal): it cannot show the game. True when the description is missing;
// curses tells that apart itself.
bool terminalAddressesCursor();
