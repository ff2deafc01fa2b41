#include "console/terminal/terminal_kind.h"

#include "console/terminal/curses_wide.h"
// After curses: its capability names are macros that no other file should see.
#include <term.h>

// Asked of the terminal curses has just set up, so its description is read
// once.
bool terminalCanShowTheGame() {
  const char* address = tigetstr("cup");
  return address != nullptr && address != reinterpret_cast<const char*>(-1) && tigetflag("hc") <= 0;
}

// For the leak checker of sanitizer builds: curses's newterm keeps the block
// it allocated for a screen when the terminal type is unknown, and frees it
// nowhere. The program ends right after, so that block is none of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
