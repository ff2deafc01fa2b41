#include "console/terminal/terminal_kind.h"

#include <unistd.h>

#include "console/terminal/curses_wide.h"
// After curses: its capability names are macros that no other file should see.
#include <term.h>

// Asked through the description alone: a curses screen that fails to start
// on an unknown terminal is never freed.
bool terminalCanShowTheGame() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  const char* address = tigetstr("cup");
  const bool addressable =
      address != nullptr && address != reinterpret_cast<const char*>(-1) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return addressable;
}
