// The real game in a real terminal: a pseudo-terminal that runs the game
// binary, and a small xterm screen model that decodes what the game sends, so
// tests can read back the glyphs and colours a player would see. This header
// offers all of it; the parts stand in the headers below.
#pragma once

#include "support/game_in_terminal.h"  // the game, its character file, key scripts
#include "support/pty_program.h"       // a program on a pseudo-terminal
#include "support/terminal_screen.h"   // the screen model
#include "support/xterm_codes.h"       // key sequences, code page 437, colours
