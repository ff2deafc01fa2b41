// quenmarl: the game in a terminal.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "app/app.h"
#include "console/console.h"
#include "console/terminal/terminal.h"
#include "launch/launcher.h"

int main(int argc, char** argv) {
  ignoreFileSizeSignal();
  // Tests whether there is a code, not its value, so an exit code of 0 also ends the program here,
  // before the terminal backend is started.
  if (const std::optional<int> ended = launch(argc, argv)) return *ended;
  std::string error;
  if (!startTerminalBackend(error)) {
    std::fprintf(stderr, "quenmarl: %s\n", error.c_str());
    return 1;
  }
  int exitCode = runGame(static_cast<std::uint32_t>(std::time(nullptr)));
  endProgram(exitCode);
}
