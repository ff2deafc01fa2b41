// The data files that ship with the game: every zone, town and the logo keep
// the loader's limits and the rules the screens rely on (names, links between
// zones, row widths, where T, A and W stand, the logo's empty last lines).
#include <array>
#include <fstream>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "world/world.h"

namespace {

constexpr int zoneCount = 14;
// Zone files may hold 25 map rows of up to 79 cells, but the checks on widths and town entrances
// use these smaller bounds: rows 0 to 22 and cells 0 to 77.
constexpr int shownZoneRows = 23;
constexpr int reachableZoneCells = 78;
constexpr int townRows = 16;
constexpr int townWidth = 32;

// Zones 1-10 as the map loading list names them; 11-14 after their files.
constexpr std::array<const char*, zoneCount> zoneNames = {
    "The Saltmar",        "Gloamfen",    "Amberly Reach", "Cindermoor Fens",
    "Kesselry Uplands",   "Frostmeere",  "The Redwaste",  "Ashen Blightmarches",
    "Wendmoor Lowridges", "Greywilders", "Mistvale",      "Scorrow",
    "Tallspire",          "Grasmere"};

// Binary mode keeps CR LF pairs as they are in the file, which the line end check needs. A file
// that cannot be opened gives an empty string, so callers test for that first where it matters.
std::string shippedText(const std::string& relative) {
  std::ifstream in(std::string(QUENMARL_DATA_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path relative to the data folder serves both for reading the file and for naming it in
// failure messages.
std::string zonePath(int zoneId) { return std::string(zoneFolder) + "/" + zoneFileName(zoneId); }
std::string townPath(int zoneId) { return std::string(zoneFolder) + "/" + townFileName(zoneId); }

// The file's lines as the loader splits them, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end is still kept, while a final LF adds no empty line:
    // "a\r\n\nb" gives "a", "" and "b", and "a\n" gives just "a".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every CR stands before an LF, and either all lines end with CR LF or none.
bool lineEndsConsistent(const std::string& text) {
  // Counts the three cases apart. "a\r\nb\n" has two line feeds but one pair and fails as mixed;
  // "a\rb" has a carriage return without a pair and fails too. A last line without a line end
  // counts for neither side.
  std::size_t lineFeeds = 0, pairs = 0, carriageReturns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++lineFeeds;
    if (text[i] == '\r') {
      ++carriageReturns;
      // The bound comes first, so a CR as the very last byte counts as unpaired.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++pairs;
    }
  }
  return carriageReturns == pairs && (pairs == 0 || pairs == lineFeeds);
}

// Map bytes are printable code page 437 glyphs: no control byte except the
// three glyphs the legend uses (club, spade, up triangle), no DEL.
bool isMapGlyph(unsigned char byte) {
  return (byte >= 0x20 && byte != 0x7F) || byte == 0x05 || byte == 0x06 || byte == 0x1E;
}

// Lists the offending cells, each with a space before it, such as " 3 17". An empty result means
// that every byte passed, so comparing with "" makes the failure message show where to look.
std::string badGlyphs(const std::string& row) {
  std::string where;
  for (std::size_t cell = 0; cell < row.size(); ++cell)
    if (!isMapGlyph(static_cast<unsigned char>(row[cell]))) (where += ' ') += std::to_string(cell);
  return where;
}

// Goes through the game's own parser, so the tests see the rows and names the game would see.
ZoneMap shippedZone(int zoneId) {
  ZoneMap zone;
  parseZoneText(shippedText(zonePath(zoneId)), zone);
  return zone;
}

TownMap shippedTown(int zoneId) {
  TownMap town;
  parseTownText(shippedText(townPath(zoneId)), town);
  return town;
}

// North, east, south, west.
std::array<int, 4> neighboursOf(const ZoneMap& zone) {
  // The order matters: the link tests find the opposite side by index, and the loader test
  // compares this array with the game's north, east, south and west fields.
  std::array<int, 4> links{};
  for (std::size_t i = 0; i < links.size(); ++i)
    links[i] = convertNeighbourLine(zone.neighbourLines[i]);
  return links;
}

}  // namespace

TEST(ShippedData, FilesKeepTheLoaderLimitsAndLineRules) {
  struct Limits {
    std::string path;
    std::size_t firstLine;    // longest name line
    std::size_t headerLines;  // lines before the map rows, each at most 29
    std::size_t mapLines;
  };
  std::vector<Limits> files;
  for (int z = 1; z <= zoneCount; ++z) {
    // A zone has a name and four neighbour lines before its map, so at most 30 lines; a town has
    // just the name, so at most 26.
    files.push_back({zonePath(z), 19, 5, 25});
    files.push_back({townPath(z), 19, 1, 25});
  }
  for (const Limits& file : files) {
    std::string text = shippedText(file.path);
    ASSERT_FALSE(text.empty()) << file.path << " is missing or empty";
    EXPECT_TRUE(lineEndsConsistent(text)) << file.path << ": mixed line ends";
    EXPECT_EQ(text.find('\0'), std::string::npos) << file.path;
    std::vector<std::string> lines = linesOf(text);
    EXPECT_LE(lines.size(), file.headerLines + file.mapLines) << file.path;
    // Fewer map rows are allowed, but the header must be there: the checks below index lines[0] up
    // to the last header line.
    ASSERT_GE(lines.size(), file.headerLines) << file.path;
    EXPECT_FALSE(lines[0].empty()) << file.path << ": no name";
    EXPECT_LE(lines[0].size(), file.firstLine) << file.path << " line 1";
    // The parser stops after a line over 29 characters here, or over 79 in the map, so one
    // overlong line would lose the rest of the file.
    for (std::size_t i = 1; i < file.headerLines; ++i)
      EXPECT_LE(lines[i].size(), 29u) << file.path << " line " << i + 1;
    for (std::size_t i = file.headerLines; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 79u) << file.path << " line " << i + 1;
      EXPECT_EQ(badGlyphs(lines[i]), "")
          << file.path << " line " << i + 1 << ": control bytes at cells";
    }
  }
}

TEST(ShippedData, ZoneNamesAndRowWidths) {
  for (int z = 1; z <= zoneCount; ++z) {
    SCOPED_TRACE(zonePath(z));
    ZoneMap zone = shippedZone(z);
    EXPECT_EQ(zone.name, zoneNames[static_cast<std::size_t>(z - 1)]);
    // Row 0 sets the width for the shown rows. Either 78 or 79 will do, but one file may not mix
    // them; rows 23 and 24 are left out.
    std::size_t width = zone.rows[0].size();
    EXPECT_TRUE(width == 78 || width == 79) << "row 0 is " << width << " long";
    for (int row = 0; row < shownZoneRows; ++row)
      EXPECT_EQ(zone.rows[static_cast<std::size_t>(row)].size(), width) << "row " << row;
  }
}

TEST(ShippedData, ZoneLinksAreSymmetricAndJoinEveryZone) {
  // One entry more than there are zones, so a zone number is its own index; entry 0 stays unused.
  std::array<std::array<int, 4>, zoneCount + 1> links{};
  for (int z = 1; z <= zoneCount; ++z) {
    links[static_cast<std::size_t>(z)] = neighboursOf(shippedZone(z));
    for (int link : links[static_cast<std::size_t>(z)])
      EXPECT_TRUE(link >= 1 && link <= zoneCount) << zonePath(z) << " links to zone " << link;
  }
  constexpr std::array<const char*, 4> sides = {"north", "east", "south", "west"};
  for (int z = 1; z <= zoneCount; ++z) {
    for (std::size_t side = 0; side < 4; ++side) {
      int other = links[static_cast<std::size_t>(z)][side];
      // Already reported by the loop above; used as an index it could read outside the array.
      if (other < 1 || other > zoneCount) continue;
      // North (0) pairs with south (2), and west (3) wraps round to east (1).
      std::size_t opposite = (side + 2) % 4;
      EXPECT_EQ(links[static_cast<std::size_t>(other)][opposite], z)
          << "zone " << z << "'s " << sides[side] << " is zone " << other << ", whose "
          << sides[opposite] << " is not zone " << z;
    }
  }
  // A breadth-first walk. insert().second is true just the first time a zone is met, so each zone
  // is queued once and the walk ends even though links lead back. Symmetric links alone would
  // still allow two separate groups of zones.
  std::set<int> reached = {1};
  std::queue<int> next;
  next.push(1);
  while (!next.empty()) {
    int z = next.front();
    next.pop();
    for (int other : links[static_cast<std::size_t>(z)])
      if (other >= 1 && other <= zoneCount && reached.insert(other).second) next.push(other);
  }
  EXPECT_EQ(reached.size(), static_cast<std::size_t>(zoneCount)) << "walking from zone 1";
}

TEST(ShippedData, EveryZoneHasATownEntranceOnlyWhereItCanBeReached) {
  for (int z = 1; z <= zoneCount; ++z) {
    SCOPED_TRACE(zonePath(z));
    ZoneMap zone = shippedZone(z);
    int entrances = 0;
    for (std::size_t row = 0; row < zone.rows.size(); ++row) {
      const std::string& text = zone.rows[row];
      for (std::size_t cell = 0; cell < text.size(); ++cell) {
        if (text[cell] != 'T') continue;
        bool reachable = row < shownZoneRows && cell < reachableZoneCells;
        EXPECT_TRUE(reachable) << "T out of reach at row " << row << ", cell " << cell;
        // Adds 1 or 0, so an entrance out of reach does not count towards the one each zone needs.
        entrances += reachable;
      }
    }
    EXPECT_GE(entrances, 1) << "no town entrance";
  }
  // A new character starts in zone 1 at (40, 13): row 11, cell 38.
  ZoneMap start = shippedZone(1);
  // The start cell and the eight around it, so the first step of a new character cannot lead into
  // a town.
  for (int row = 10; row <= 12; ++row)
    for (int cell = 37; cell <= 39; ++cell)
      EXPECT_NE(mapCell(start.rows[static_cast<std::size_t>(row)], cell), 'T')
          << "town entrance at the start, row " << row << ", cell " << cell;
}

TEST(ShippedData, TownsHaveBothShopsAndAFreeEntrance) {
  std::set<std::string> names;
  for (int z = 1; z <= zoneCount; ++z) {
    SCOPED_TRACE(townPath(z));
    TownMap town = shippedTown(z);
    EXPECT_FALSE(town.name.empty());
    EXPECT_LE(town.name.size(), 19u);
    // insert().second is false for a name already seen in an earlier town.
    EXPECT_TRUE(names.insert(town.name).second) << town.name << " names two towns";
    int armour = 0, weapons = 0;
    for (std::size_t row = 0; row < town.rows.size(); ++row) {
      const std::string& text = town.rows[row];
      // Rows past the 16th may have any width here, but a shop letter in them still fails the
      // check below.
      if (row < townRows) {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(townWidth)) << "row " << row;
      }
      for (std::size_t cell = 0; cell < text.size(); ++cell) {
        if (text[cell] != 'A' && text[cell] != 'W') continue;
        EXPECT_TRUE(row < townRows && cell < townWidth)
            << text[cell] << " out of reach at row " << row << ", cell " << cell;
        (text[cell] == 'A' ? armour : weapons) += 1;
      }
    }
    EXPECT_GE(armour, 1) << "no armour shop";
    EXPECT_GE(weapons, 1) << "no weapon shop";
    // The player comes in at (42, 20): row 15, cell 16.
    for (int row = 14; row <= 15; ++row)
      for (int cell = 15; cell <= 17; ++cell) {
        // Screen position is cell plus (26, 5). The rows stop at 15 because that is the last town
        // row, with the box's lower edge under it.
        char c = mapCell(town.rows[static_cast<std::size_t>(row)], cell);
        EXPECT_TRUE(c != 'A' && c != 'W')
            << "shop door at the gate, row " << row << ", cell " << cell;
      }
  }
}

// Unlike the tests above, the loaders need the game state and a scratch folder, which GameTest
// brings.
class ShippedDataLoading : public GameTest {};

TEST_F(ShippedDataLoading, TheLoadersFindEveryFileInTheZoneFolder) {
  scratch.copyShippedData();
  for (int z = 1; z <= zoneCount; ++z) {
    // Must be set before both loads, as it selects the files they open.
    game.zoneId = z;
    loadZone();
    loadTown();
    ZoneMap zone = shippedZone(z);
    std::array<int, 4> links = neighboursOf(zone);
    // The expected values come from parsing the shipped text directly, so a difference points to
    // the file lookup or to how the loader stores its result.
    EXPECT_EQ(game.zone.name, zone.name) << zonePath(z);
    EXPECT_EQ(game.zone.rows, zone.rows) << zonePath(z);
    EXPECT_EQ((std::array<int, 4>{game.northZone, game.eastZone, game.southZone, game.westZone}),
              links)
        << zonePath(z);
    EXPECT_EQ(game.town.rows, shippedTown(z).rows) << townPath(z);
  }
  // A failed load prints "***** Error Opening" and the file name, so the screen is searched once
  // after the loop.
  EXPECT_EQ(screenDump().find("Error"), std::string::npos) << screenDump();
}

TEST(ShippedData, LogoFitsAboveThePromptRow) {
  std::string text = shippedText("kelvaran.lgo");
  ASSERT_FALSE(text.empty()) << "kelvaran.lgo is missing or empty";
  EXPECT_TRUE(lineEndsConsistent(text));
  std::vector<std::string> lines = linesOf(text);
  EXPECT_LE(lines.size(), 25u);
  // Pads a shorter logo with empty lines so that lines[23] and lines[24] exist. The line count is
  // checked before this, since resizing would hide surplus lines.
  lines.resize(25);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 79u) << "logo line " << i + 1;
    std::size_t controls = 0;
    // Without the cast, a signed char such as 0xDB would be negative and count as a control byte.
    for (char c : lines[i]) controls += static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    EXPECT_EQ(controls, 0u) << "control bytes in logo line " << i + 1;
  }
  EXPECT_EQ(lines[23], "") << "logo line 24";
  EXPECT_EQ(lines[24], "") << "logo line 25";
}
