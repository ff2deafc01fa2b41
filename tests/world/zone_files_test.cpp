/*
 * Checks how zone and town text is parsed and how the loaders find files and report missing ones.
 * Parsing tests pass strings straight to the parser. Loading tests place files in the scratch
 * folder, set the zone number, call the loader and then read the game state and the message on the
 * screen.
 */
#include "support/hostile_files.h"
#include "support/world_files.h"
#include "world/world.h"

class ZoneFilesTest : public GameTest {};

TEST_F(ZoneFilesTest, LineLimitsStopTheReadingAfterATooLongLine) {
  struct Case {
    std::string name;
    std::string row0;
    std::string expectedName;
    std::string expectedRow0;
    bool restRead;
  } cases[] = {
      {std::string(29, 'n'), std::string(79, 'r'), std::string(29, 'n'), std::string(79, 'r'),
       true},
      {std::string(30, 'n'), "row", std::string(29, 'n'), "", false},
      {"Name", std::string(80, 'r'), "Name", std::string(79, 'r'), false},
  };
  for (const Case& c : cases) {
    ZoneFile file;
    file.name = c.name;
    file.rows[0] = c.row0;
    ZoneMap zone;
    parseZoneText(file.text(), zone);
    EXPECT_EQ(zone.name, c.expectedName);
    EXPECT_EQ(zone.rows[0], c.expectedRow0);
    EXPECT_EQ(zone.rows[1], c.restRead ? file.rows[1] : "") << c.name;
    // Neighbour lines come before the rows, so a too long row 0 still leaves "2" here, while a too
    // long name leaves nothing.
    EXPECT_EQ(zone.neighbourLines[0], c.restRead || c.name == "Name" ? "2" : "");
  }
}

TEST_F(ZoneFilesTest, ShortFilesAndLineEnds) {
  ZoneFile file;
  std::string text = file.text();
  std::string tenLines;
  // Ten lines are the name, four neighbours and rows 0 to 4, so row 5 is the first one missing.
  for (std::size_t pos = 0, line = 0; line < 10; ++line) {
    std::size_t end = text.find('\n', pos);
    tenLines += text.substr(pos, end - pos + 1);
    pos = end + 1;
  }
  ZoneMap zone;
  parseZoneText(tenLines, zone);
  EXPECT_EQ(zone.rows[4], file.rows[4]);
  EXPECT_EQ(zone.rows[5], "");

  std::string crlf;
  // Same text with CR LF, which must parse to the same record.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ZoneMap withCrLf;
  parseZoneText(crlf, withCrLf);
  ZoneMap withLf;
  parseZoneText(text, withLf);
  EXPECT_EQ(withCrLf.name, withLf.name);
  EXPECT_EQ(withCrLf.neighbourLines, withLf.neighbourLines);
  EXPECT_EQ(withCrLf.rows, withLf.rows);

  TownMap town;
  parseTownText("Burg\r\nrow0\r\nrow1", town);  // last line without a line end
  EXPECT_EQ(town.name, "Burg");
  EXPECT_EQ(town.rows[1], "row1");
  EXPECT_EQ(town.rows[2], "");
}

TEST_F(ZoneFilesTest, NeighbourLinesConvertAsDecimalNumbers) {
  struct Case {
    std::string line;
    int value;
  } cases[] = {{"3", 3}, {"  14", 14}, {"\t7", 7},       {"-2", -2},
               {"x", 0}, {"", 0},      {"12 north", 12}, {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(convertNeighbourLine(c.line), c.value) << c.line;
}

TEST_F(ZoneFilesTest, LoadZoneSetsTheNeighboursAndFindsNamesInAnyCase) {
  ZoneFile file;
  file.neighbours = {7, 8, 9, 10};
  // The folder and file name differ in case from those writeZone uses.
  scratch.write("ZONE/SaltMar.ZON", file.text());
  game.zoneId = 1;
  loadZone();
  EXPECT_EQ(game.zone.name, "Testland");
  EXPECT_EQ(game.northZone, 7);
  EXPECT_EQ(game.eastZone, 8);
  EXPECT_EQ(game.southZone, 9);
  EXPECT_EQ(game.westZone, 10);
  EXPECT_EQ(trimmedRow(1), "");  // no message
}

TEST_F(ZoneFilesTest, MissingFilesAndUnknownZonesGiveAnEmptyRecord) {
  struct Case {
    int zoneId;
    std::string message;
  } cases[] = {{1, "***** Error Opening SALTMAR.ZON *****"},
               {14, "***** Error Opening GRASMER.ZON *****"},
               {0, ""},
               {15, ""},
               {-3, ""}};
  for (const Case& c : cases) {
    // Old values are planted so the test proves that a failed load empties the record; for 0, 15
    // and -3 that happens without a message.
    game.zone.name = "old";
    game.zone.rows[3] = "old";
    game.northZone = 5;
    setColor(15);
    clearScreen();
    // The message belongs on the row below the cursor, with the cursor's own row left blank.
    gotoXY(0, 5);
    game.zoneId = c.zoneId;
    loadZone();
    EXPECT_EQ(trimmedRow(5), "");
    EXPECT_EQ(trimmedRow(6), c.message);
    EXPECT_EQ(game.zone.name, "");
    EXPECT_EQ(game.zone.rows[3], "");
    EXPECT_EQ(game.northZone, 0);
  }
  game.zoneId = 1;
  clearScreen();
  loadTown();
  EXPECT_EQ(trimmedRow(1), "***** Error Opening SALTMAR.TWN *****");
}

// A pipe, a device or a folder in a zone file's place reads as a missing
// file and never waits.
TEST_F(ZoneFilesTest, AZoneFileThatIsNotARegularFileReadsAsMissing) {
  HangGuard guard;
  for (const char* kind : hostileKinds) {
    placeHostileFile(scratch, kind, "zone/saltmar.zon");
    // Set again for each kind, so no result carries over from the round before.
    game.zone.name = "old";
    setColor(15);
    clearScreen();
    game.zoneId = 1;
    loadZone();
    EXPECT_EQ(trimmedRow(1), "***** Error Opening SALTMAR.ZON *****") << kind;
    EXPECT_EQ(game.zone.name, "") << kind;
  }
}

TEST_F(ZoneFilesTest, CellsPastARowsEndReadAsBlanks) {
  EXPECT_EQ(mapCell("abT", 2), 'T');
  // 3 is one past the last cell. Thanks to this rule, callers may read around a position without
  // checking row lengths.
  EXPECT_EQ(mapCell("abT", 3), ' ');
  EXPECT_EQ(mapCell("abT", -1), ' ');
}
