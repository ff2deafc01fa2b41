// The logo screen on any logo file: the lines follow the line rules within
// their 79 characters, the screen waits for exactly one key and is left
// blank in white on black.
#include <cstdint>
#include <string>

#include "console/grid.h"
#include "console/headless.h"
#include "fuzz_support.h"
#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkFolder folder(false);
  std::string text(reinterpret_cast<const char*>(data), size);
  writeFile("kelvaran.lgo", text);
  resetGameState();
  resetConsole();
  HeadlessBackend backend({"x"});

  showLogoScreen();

  FUZZ_CHECK(backend.keysRead() == 1, std::to_string(backend.keysRead()));
  std::vector<std::string> lines = expectedLines(text, repeatedLimit(79, game.logoLines.size()));
  for (std::size_t i = 0; i < game.logoLines.size(); ++i) {
    FUZZ_CHECK(game.logoLines[i].size() <= 79, "line " + std::to_string(i));
    FUZZ_CHECK(game.logoLines[i] == lines[i],
               "line " + std::to_string(i) + " " + printable(game.logoLines[i]));
  }
  for (const Cell& cell : consoleState().cells)
    FUZZ_CHECK((cell == Cell{' ', 15}), "screen not cleared");
  return 0;
}
