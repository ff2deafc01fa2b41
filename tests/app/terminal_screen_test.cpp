// The game in a real terminal: the glyphs and colours that reach the screen,
// read back through an xterm screen model and held against the grid the game
// drew.
#include <sstream>

#include "app/app.h"
#include "console/grid.h"
#include "support/harness.h"
#include "support/pty_session.h"

namespace {

std::string describe(const ScreenCell& cell) {
  std::ostringstream text;
  // The cast to a number makes the stream print the code point, and std::dec puts back the base
  // that std::hex changed, so the colours after it read as decimal.
  text << "U+" << std::hex << static_cast<std::uint32_t>(cell.glyph) << std::dec << " fg "
       << cell.foreground << " bg " << cell.background;
  return text.str();
}

// Every cell where the terminal does not show what the grid holds. A blank's
// foreground cannot be seen, so only its background counts.
std::string differences(const TerminalScreen& screen, const CellGrid& grid) {
  // The text doubles as the verdict: it stays empty when every cell matches, which is what the
  // zone screen's test waits for.
  std::ostringstream text;
  int count = 0;
  for (int row = 0; row < screenHeight; ++row)
    for (int column = 0; column < screenWidth; ++column) {
      // The grid is one flat run of rows, so column 39 of row 12 is element 12 * screenWidth + 39.
      const Cell& drawn = grid[static_cast<std::size_t>(row * screenWidth + column)];
      const ScreenCell& shown = screen.cell(column, row);
      const std::string glyph = cp437Glyph(drawn.ch);
      const bool blank = glyph == " ";
      const bool glyphMatches = screen.rowText(row, column, 1) == glyph;
      // An attribute holds the background in its high four bits and the foreground in its low
      // four: 0x1F is background 1 and foreground 15, the title bar's pair.
      const bool colourMatches = shown.background == xtermColour(drawn.attr >> 4) &&
                                 (blank || shown.foreground == xtermColour(drawn.attr & 15));
      if (glyphMatches && colourMatches) continue;
      // Counting goes on after the tenth mismatch though describing stops, so 25 wrong cells give
      // ten lines and then "... 25 cells in all".
      if (++count <= 10)
        text << "(" << column << ", " << row << "): byte " << int{drawn.ch} << " attr "
             << int{drawn.attr} << " shown as " << describe(shown) << "\n";
    }
  if (count > 10) text << "... " << count << " cells in all\n";
  return text.str();
}

// The banner's rows as runs of blocks (B) and spaces (S).
constexpr const char* bannerRuns[] = {
    "B10 S3 B2 S7 B6 S6 B2 S8 B2 S2 B12 S2 B2",
    "B10 S3 B2 S5 B10 S4 B2 S8 B2 S2 B12 S2 B2",
    "B3 S10 B2 S4 B3 S6 B3 S3 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B3 S13 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B2 S14 B2 S8 B2 S7 B2 S7 B2",
    "B9 S4 B2 S2 B3 S14 B12 S7 B2 S7 B2",
    "B9 S4 B2 S2 B3 S6 B6 S2 B12 S7 B2 S7 B2",
    "B3 S10 B2 S3 B2 S10 B2 S2 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S3 B3 S8 B3 S2 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S4 B3 S6 B3 S3 B2 S8 B2 S7 B2 S9",
    "B3 S10 B2 S5 B10 S4 B2 S8 B2 S7 B2 S7 B2",
    "B3 S10 B2 S7 B6 S6 B2 S8 B2 S7 B2 S7 B2",
};

// Turns a letter and a count into that many columns: "B10 S3 B2" becomes ten blocks, three spaces
// and two blocks, 15 columns. A block takes several bytes in UTF-8, so the result's size() is not
// its width.
std::string expandRuns(const std::string& runs) {
  std::istringstream in(runs);
  std::string run;
  std::string text;
  while (in >> run)
    for (int i = 0; i < std::stoi(run.substr(1)); ++i) text += run[0] == 'B' ? "█" : " ";
  return text;
}

// Checks the top row that the zone and fight screens share: a title bar over columns 1 to 78, with
// a black blank at either end.
void expectFrame(const TerminalScreen& screen) {
  // A blank shows only its background; the writer leaves it whatever
  // foreground the pen had.
  for (int column = 1; column <= 78; ++column) {
    if (screen.cell(column, 0).glyph != U' ') {
      EXPECT_EQ(screen.cell(column, 0).foreground, xtermColour(15)) << "column " << column;
    }
    EXPECT_EQ(screen.cell(column, 0).background, xtermColour(1)) << "column " << column;
  }
  for (int column : {0, 79}) {
    EXPECT_EQ(screen.cell(column, 0).glyph, U' ') << "column " << column;
    EXPECT_EQ(screen.cell(column, 0).background, 0) << "column " << column;
  }
  EXPECT_EQ(screen.rowText(0, 1, 41), " Quenmarl Ashreach! (Text version v0.3.4)");
}

class TerminalScreenTest : public GameTest {
 protected:
  TerminalScreenTest() {
    scratch.copyShippedData();
    // Pet and name tag on, so the zone screen shows everything it can draw.
    scratch.write("SAVE/VELLMOR.DAT", testCharacterFile({{18, "1"}, {19, "1"}}));
  }
};

TEST_F(TerminalScreenTest, TheZoneScreenShowsEveryCellOfTheGridInItsColours) {
  // The scripted "x" gets past the logo; the run then stops for want of another key, leaving the
  // zone screen in the console's grid as the expected picture.
  keys({"x"});
  ASSERT_EQ(run([] { runGame(1); }).outcome, Outcome::ScriptUsedUp);
  const CellGrid drawn = consoleState().cells;

  auto session = startGameInTerminal(scratch.path());
  ASSERT_TRUE(passLogo(*session)) << session->screen().dump();
  // The terminal's output arrives in pieces, so the comparison is repeated until nothing differs;
  // if time runs out, the message below lists what still does.
  const bool same = session->waitUntil(
      [&](const TerminalScreen& screen) { return differences(screen, drawn).empty(); });
  const TerminalScreen& screen = session->screen();
  EXPECT_TRUE(same) << differences(screen, drawn) << screen.dump();

  expectFrame(screen);
  // The save puts the player at 40, 13 counted from one, which is cell 39, 12 counted from zero;
  // the name tag stands two rows higher.
  EXPECT_EQ(screen.cell(39, 12).glyph, U'☻');
  EXPECT_EQ(screen.cell(39, 12).foreground, xtermColour(raceColors[0]));
  EXPECT_EQ(screen.rowText(10, 37, 6), "Tester");
  // "Current Zone: " takes 14 columns and each byte of the name one more. The name's size is taken
  // before cp437Text, whose UTF-8 may be longer than the columns it fills.
  EXPECT_EQ(screen.rowText(24, 1, 14 + static_cast<int>(game.zone.name.size())),
            "Current Zone: " + cp437Text(game.zone.name));
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_TRUE(screen.alternateScreen());
  EXPECT_EQ(screen.titles(), std::vector<std::string>{"Brindlewick Annals"});
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
}

TEST_F(TerminalScreenTest, AFightShowsTheBannerInBrightRedBlocksThenTheBoxedMenu) {
  auto session = startGameInTerminal(scratch.path());
  ASSERT_TRUE(passLogo(*session)) << session->screen().dump();
  const TerminalScreen& screen = session->screen();
  auto bannerComplete = [](const TerminalScreen& shown) {
    // Rows 6 to 17 match bannerRuns[0] to [11]. Each entry expands to 64 columns, and eight spaces
    // on either side make up the 80 of a whole row, so stray text beside the banner fails too.
    for (int row = 6; row <= 17; ++row)
      if (shown.rowText(row) !=
          std::string(8, ' ') + expandRuns(bannerRuns[row - 6]) + std::string(8, ' '))
        return false;
    return true;
  };
  session->sendKey(TerminalKey::f2);
  EXPECT_TRUE(session->waitUntil(bannerComplete)) << screen.dump();
  for (int row = 6; row <= 17; ++row)
    for (int column = 8; column < 72; ++column)
      if (screen.cell(column, row).glyph == U'█') {
        EXPECT_EQ(screen.cell(column, row).foreground, xtermColour(12)) << column << ", " << row;
      }
  // Rows 5 and 18 border the banner, and a blank row 0 shows that the title's text is gone during
  // it; expectFrame below checks that it returns.
  for (int row : {0, 1, 5, 18, 24})
    EXPECT_EQ(screen.rowText(row), std::string(80, ' ')) << "row " << row;

  // The box is 35 columns wide, from column 44 to 78, and its seven strings belong to rows 17 to
  // 23. The width is spelt out below because the line-drawing characters make the strings longer
  // in bytes.
  const std::vector<std::string> box = {
      "┌───────────┬─────────────────────┐", "│ (A)ttack  │ Tester              │",
      "│ (S)kill   │ HP:10               │", "│ (M)agic   │ MP:25               │",
      "│ (I)tem    │                     │", "│ (F)lee    │                     │",
      "└───────────┴─────────────────────┘",
  };
  session->send("x");
  EXPECT_TRUE(session->waitUntil([&](const TerminalScreen& shown) {
    for (int row = 17; row <= 23; ++row)
      if (shown.rowText(row, 44, 35) != box[static_cast<std::size_t>(row - 17)]) return false;
    return true;
  })) << screen.dump();
  EXPECT_EQ(screen.rowText(1, 1, 14), " Fight Screen:");
  EXPECT_EQ(screen.rowText(3, 1, 20), "Name: a savage bunny");
  EXPECT_EQ(screen.cell(44, 17).foreground, xtermColour(15));
  // Column 58 is the box's fifteenth, where the H of "HP" and the M of "MP" stand, on the box's
  // third and fourth rows.
  EXPECT_EQ(screen.cell(58, 19).foreground, xtermColour(12));  // HP
  EXPECT_EQ(screen.cell(58, 20).foreground, xtermColour(9));   // MP
  expectFrame(screen);

  // The fight is played out first, so the check for oddities comes after its later output as well.
  EXPECT_TRUE(fightToTheEnd(*session)) << screen.dump();
  EXPECT_TRUE(screen.oddities().empty()) << screen.oddities().front();
}

}  // namespace
