// quenmarl: the game in a terminal.
#include <cstdio>
#include <ctime>
#include <string>

#include "app/app.h"
#include "console/console.h"
#include "console/terminal/terminal.h"

int main() {
  std::string error;
  if (!startTerminalBackend(error)) {
    std::fprintf(stderr, "quenmarl: %s\n", error.c_str());
    return 1;
  }
  int exitCode = runGame(static_cast<std::uint32_t>(std::time(nullptr)));
  endProgram(exitCode);
}
