// The whole game from start-up on fuzzed data files and keys. An input is a
// header of four little-endian 16-bit lengths (zone file, town file,
// character file, logo; 0xFFFF leaves that file out), the four files' bytes,
// then the key bytes, one press each, so 0 and 224 prefixes pair with the
// next byte as a console would deliver them. The files replace zone 1's zone
// and town, the save and the logo among the shipped data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "console/grid.h"
#include "console/headless.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "support/soak.h"

namespace {

constexpr std::size_t maxKeys = 2000;
constexpr std::uint16_t absent = 0xFFFF;
constexpr std::uint32_t seed = 1;
constexpr std::array<const char*, 4> filePaths = {"zone/saltmar.zon", "zone/saltmar.twn",
                                                  "SAVE/VELLMOR.DAT", "kelvaran.lgo"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkFolder folder(true);
  constexpr std::size_t header = 2 * filePaths.size();
  if (size < header) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t at = header;
  removePath("SAVE");
  removePath("NET");
  for (std::size_t file = 0; file < filePaths.size(); ++file) {
    std::uint16_t length = static_cast<std::uint16_t>(data[2 * file] | data[2 * file + 1] << 8);
    if (length == absent) {
      removePath(filePaths[file]);
      continue;
    }
    std::size_t taken = std::min<std::size_t>(length, size - at);
    writeFile(filePaths[file], input.substr(at, taken));
    at += taken;
  }

  resetGameState();
  resetConsole();
  HeadlessBackend backend;
  backend.addBytes(std::string_view(input).substr(at, maxKeys));
  CheckedGame run = runCheckedGame(backend, seed, true);
  FUZZ_CHECK(run.exitCode == 0, std::to_string(run.exitCode));
  if (run.end == Outcome::Returned)
    FUZZ_CHECK(readFile("SAVE/VELLMOR.DAT") == characterText(),
               "the saved file differs from the character");
  return 0;
}
