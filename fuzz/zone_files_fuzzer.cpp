// The zone and town loaders on any text: read from a string and from a file
// they agree with each other and with the line rules, every field keeps its
// limit, and the tile look-up answers for every cell.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/grid.h"
#include "console/headless.h"
#include "fuzz_support.h"
#include "world/world.h"

namespace {

constexpr std::size_t nameLimit = 29;
constexpr std::size_t rowLimit = 79;

// `first` is the index in `expected` of the map's first row, after the heading lines: 5 for a
// zone, 1 for a town.
void checkRows(const std::array<std::string, 25>& rows, const std::vector<std::string>& expected,
               std::size_t first) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    FUZZ_CHECK(rows[row].size() <= rowLimit, "row " + std::to_string(row));
    FUZZ_CHECK(rows[row] == expected[first + row],
               "row " + std::to_string(row) + " " + printable(rows[row]));
    // Runs past both ends of the longest row, so columns -2, -1 and 79 to 81 must come back as
    // blanks, as must those beyond a shorter row's end.
    for (int cell = -2; cell < 82; ++cell) {
      char expectedCell = cell >= 0 && static_cast<std::size_t>(cell) < rows[row].size()
                              ? rows[row][static_cast<std::size_t>(cell)]
                              : ' ';
      FUZZ_CHECK(mapCell(rows[row], cell) == expectedCell, "cell " + std::to_string(cell));
    }
  }
}

void checkZone(const ZoneMap& zone, const std::vector<std::string>& expected) {
  FUZZ_CHECK(zone.name.size() <= nameLimit, printable(zone.name));
  FUZZ_CHECK(zone.name == expected[0], printable(zone.name));
  for (std::size_t i = 0; i < zone.neighbourLines.size(); ++i) {
    FUZZ_CHECK(zone.neighbourLines[i].size() <= nameLimit, printable(zone.neighbourLines[i]));
    FUZZ_CHECK(zone.neighbourLines[i] == expected[1 + i], printable(zone.neighbourLines[i]));
  }
  checkRows(zone.rows, expected, 5);
}

void checkTown(const TownMap& town, const std::vector<std::string>& expected) {
  FUZZ_CHECK(town.name.size() <= nameLimit, printable(town.name));
  FUZZ_CHECK(town.name == expected[0], printable(town.name));
  checkRows(town.rows, expected, 1);
}

// One limit per line in file order: five short lines (the name at index 0, then the neighbours),
// then 25 rows. checkZone indexes the expected lines by this layout, so the two must change
// together.
std::vector<std::size_t> zoneLimits() {
  std::vector<std::size_t> limits = repeatedLimit(nameLimit, 5);
  for (std::size_t limit : repeatedLimit(rowLimit, 25)) limits.push_back(limit);
  return limits;
}

// A town has no neighbour lines, so its rows start right after the name, as checkTown assumes.
std::vector<std::size_t> townLimits() {
  std::vector<std::size_t> limits{nameLimit};
  for (std::size_t limit : repeatedLimit(rowLimit, 25)) limits.push_back(limit);
  return limits;
}

// Blanks and tabs, then what strtoll reads, held to the 32-bit range.
std::int32_t expectedNeighbour(const std::string& line) {
  std::size_t first = line.find_first_not_of(" \t");
  // strtoll would skip further white space such as a vertical tab, but here only blanks and tabs
  // may lead, so anything else of that kind gives 0.
  if (first == std::string::npos || std::isspace(static_cast<unsigned char>(line[first]))) return 0;
  // A line without digits gives 0, and " -12ab" gives -12. Values too big for long long stop at
  // its limits, and the clamp then narrows them: 99999999999 becomes 2147483647.
  long long value = std::strtoll(line.c_str() + first, nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool screenIsBlank() {
  for (const Cell& cell : consoleState().cells)
    if (!(cell == Cell{' ', 7})) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkFolder folder(false);
  std::string text(reinterpret_cast<const char*>(data), size);

  // First pass: parse straight from the string into fresh maps. The file pass below is held to the
  // same expected lines, which is how the two ways of loading are shown to agree.
  ZoneMap zone;
  parseZoneText(text, zone);
  checkZone(zone, expectedLines(text, zoneLimits()));
  TownMap town;
  parseTownText(text, town);
  checkTown(town, expectedLines(text, townLimits()));

  writeFile("zone/saltmar.zon", text);
  writeFile("zone/saltmar.twn", text);
  // The reset has to come before the rows are filled and the zone is chosen, since it would undo
  // both.
  resetGameState();
  // A load overwrites every field, whatever an earlier map left there.
  game.zone.rows.fill(std::string(79, 'x'));
  game.town.rows.fill(std::string(79, 'x'));
  game.zoneId = 1;
  // Cleared before the loaders run, so that anything other than a blank cell at the end was
  // printed by them.
  resetConsole();
  HeadlessBackend backend;
  loadZone();
  loadTown();
  checkZone(game.zone, expectedLines(text, zoneLimits()));
  checkTown(game.town, expectedLines(text, townLimits()));
  const std::int32_t neighbours[] = {game.northZone, game.eastZone, game.southZone, game.westZone};
  // The array above lists north, east, south, west, the order of the neighbour lines, so index i
  // pairs each number with its own text.
  for (std::size_t i = 0; i < 4; ++i)
    FUZZ_CHECK(neighbours[i] == expectedNeighbour(zone.neighbourLines[i]),
               std::to_string(neighbours[i]) + " from " + printable(zone.neighbourLines[i]));
  FUZZ_CHECK(screenIsBlank(), "a loaded file printed something");
  return 0;
}
