// Placeholder until the curses backend lands.
#include "console/terminal/terminal.h"

bool startTerminalBackend(std::string& error) {
  error = "no terminal backend yet";
  return false;
}
void restoreTerminal() {}
