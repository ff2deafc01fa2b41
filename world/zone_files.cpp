// Zone and town files below zone/: a name, (for zones) four neighbour lines,
// then 25 map rows; a too-long line or the file's end empties the rest.
#include <array>
#include <cctype>

#include "console/console.h"
#include "game/text_file.h"
#include "world/world.h"

const char* const zoneFolder = "zone";

namespace {

constexpr std::array<const char*, 14> zoneBaseNames = {
    "saltmar",  "gloamfen", "amberl",   "cindermr", "kessel",  "frostmer", "redwaste",
    "ashblght", "wendmoor", "greywild", "mistvale", "scorrow", "tallspir", "grasmer"};

constexpr std::size_t nameLength = 29;
constexpr std::size_t rowLength = 79;

std::string baseName(int zoneId) {
  // Zone ids start at 1 and the table at 0, so 14 reads entry 13. The empty result for other ids
  // passes through the file name functions and makes openMapFile skip opening.
  if (zoneId < 1 || zoneId > static_cast<int>(zoneBaseNames.size())) return {};
  return zoneBaseNames[static_cast<std::size_t>(zoneId - 1)];
}

std::string upperCase(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The reader for a zone's file: nothing for an unknown zone, and the error
// message at the cursor for a file that cannot be opened.
LineReader openMapFile(const std::string& fileName) {
  LineReader reader;
  if (fileName.empty()) return reader;
  // The folder is looked up first and the file within the result, so either may differ in case on
  // disk.
  std::string path = findPathIgnoringCase(findPathIgnoringCase(".", zoneFolder), fileName);
  if (!reader.open(path)) {
    printText("\n");
    printText("***** Error Opening %s *****", upperCase(fileName).c_str());
    printText("\n");
  }
  return reader;
}

void readRows(LineReader& reader, std::array<std::string, 25>& rows) {
  for (auto& row : rows) row = reader.next(rowLength);
}

void readZone(LineReader& reader, ZoneMap& zone) {
  // The reads follow the order of lines in the file. A 30-character name exceeds the limit, which
  // leaves the neighbour lines and map rows empty.
  zone.name = reader.next(nameLength);
  for (auto& line : zone.neighbourLines) line = reader.next(nameLength);
  readRows(reader, zone.rows);
}

void readTown(LineReader& reader, TownMap& town) {
  town.name = reader.next(nameLength);
  readRows(reader, town.rows);
}

}  // namespace

std::string zoneFileName(int zoneId) {
  std::string base = baseName(zoneId);
  return base.empty() ? base : base + ".zon";
}

std::string townFileName(int zoneId) {
  std::string base = baseName(zoneId);
  return base.empty() ? base : base + ".twn";
}

int convertNeighbourLine(const std::string& line) { return saturatingDecimal(line, " \t"); }

char mapCell(const std::string& row, int cell) {
  // Row ends may be ragged: cell 10 of "short" reads as a blank, so it cannot match a town or shop
  // letter.
  if (cell < 0 || static_cast<std::size_t>(cell) >= row.size()) return ' ';
  return row[static_cast<std::size_t>(cell)];
}

// Fills only the given map; the numeric neighbours in game are set by loadZone alone.
void parseZoneText(const std::string& text, ZoneMap& zone) {
  LineReader reader(text);
  readZone(reader, zone);
}

void parseTownText(const std::string& text, TownMap& town) {
  LineReader reader(text);
  readTown(reader, town);
}

void loadZone() {
  LineReader reader = openMapFile(zoneFileName(game.zoneId));
  // Runs even when the file could not be opened, so the previous zone's name, neighbours and rows
  // are replaced. game.zoneId must be set beforehand.
  readZone(reader, game.zone);
  // The file lists neighbours clockwise from north, and this order decides which zone lies across
  // each edge.
  game.northZone = convertNeighbourLine(game.zone.neighbourLines[0]);
  game.eastZone = convertNeighbourLine(game.zone.neighbourLines[1]);
  game.southZone = convertNeighbourLine(game.zone.neighbourLines[2]);
  game.westZone = convertNeighbourLine(game.zone.neighbourLines[3]);
}

void loadTown() {
  // A town has no id of its own and uses the number of the zone around it.
  LineReader reader = openMapFile(townFileName(game.zoneId));
  readTown(reader, game.town);
}
