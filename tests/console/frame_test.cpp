/*
 * Pins the exact layout of the fixed screen parts: the title bar on row 0, the heading on row 1
 * and the status bars on row 24. Tests draw one part and compare its text and colours, including
 * cells just outside it that must keep their earlier colour. The bars span columns 1 to 78, so
 * index i in a string read from column 1 is screen column i + 1.
 */
#include "support/harness.h"

class FrameTest : public GameTest {};

TEST_F(FrameTest, TitleBarCoversColumns1To78OfRow0) {
  setColor(15);
  clearScreen();
  drawTitleBar();
  EXPECT_EQ(rowText(0, 1, 78),
            " Quenmarl Ashreach! (Text version v0.3.4)   --   ESC or Q to exit, ? for help ");
  EXPECT_EQ(attrAt(0, 0), 15);
  EXPECT_EQ(attrAt(79, 0), 15);
  for (int column = 1; column <= 78; ++column) ASSERT_EQ(attrAt(column, 0), 31);
}

TEST_F(FrameTest, MenuFrameDrawsHeadingAndStatusBar) {
  drawMenuFrame(" Help Screen:", "Gloamfen");
  EXPECT_EQ(rowText(1, 1, 13), " Help Screen:");
  EXPECT_EQ(attrAt(1, 1), 31);
  std::string status = rowText(24, 1, 78);
  // The 14 characters of the label and the name padded to 20 make 34; 28 blanks follow, which
  // leaves 16 cells for the credit.
  EXPECT_EQ(status.substr(0, 34), "Current Zone: Gloamfen            ");
  EXPECT_EQ(status.substr(34, 28), std::string(28, ' '));
  EXPECT_EQ(status.size(), 78u);
  EXPECT_EQ(attrAt(78, 24), 31);
  EXPECT_EQ(attrAt(79, 24), 7);
  EXPECT_EQ(consoleState().attribute, 15);
}

TEST_F(FrameTest, PositionBarColoursTheNumbers) {
  drawPositionBar("Current City: ", "Saltmar", 42, 20, 5, 7);
  std::string bar = rowText(24, 1, 78);
  EXPECT_EQ(bar.substr(0, 39), "Current City: Saltmar             Pos: ");
  // Columns 40 to 56. The second pair is padded to two digits, hence the blanks before 5 and 7.
  EXPECT_EQ(bar.substr(39, 17), "42x,20y  5xa, 7ya");
  EXPECT_EQ(attrAt(1 + 38, 24), 31);
  EXPECT_EQ(attrAt(1 + 39, 24), 30);
  EXPECT_EQ(attrAt(1 + 55, 24), 30);
  EXPECT_EQ(attrAt(1 + 56, 24), 31);
  EXPECT_EQ(attrAt(78, 24), 31);
}

TEST_F(FrameTest, EraseHeadingBlanks21Cells) {
  // The heading has 24 characters, so erasing 21 leaves its last three.
  drawHeading(" Shop Screen: Armor Shop");
  eraseHeading();
  EXPECT_EQ(rowText(1, 1, 24), std::string(21, ' ') + "hop");
  EXPECT_EQ(attrAt(1, 1), 15);
}

// Long names are cut at the bar's end (column 78); the last column stays
// blank and the cursor never reaches the screen's last cell.
TEST_F(FrameTest, StatusBarsCutWhatPassesColumn78) {
  // The zone bar needs 58 cells plus the name: 20 letters fill its 78 exactly and 21 lose one
  // character of the credit. The position bar needs 59 and is already cut at 20.
  for (std::size_t length : {20u, 21u, 29u, 30u}) {
    const std::string name(length, 'n');
    const std::string numbers = "40x,13y 40xa,13ya";
    const std::string credit = "      Brindlewick 2026";
    setColor(15);
    clearScreen();
    drawZoneStatusBar(name);
    std::string menu = "Current Zone: " + name + std::string(length < 20 ? 20 - length : 0, ' ') +
                       std::string(28, ' ') + "Brindlewick 2026";
    EXPECT_EQ(rowText(24, 1, 78), menu.substr(0, 78)) << length;
    EXPECT_EQ(attrAt(79, 24), 15) << length;
    EXPECT_EQ(charAt(79, 24), ' ') << length;
    drawPositionBar("Current Zone: ", name, 40, 13, 40, 13);
    std::string position = "Current Zone: " + name + " Pos: " + numbers + credit;
    EXPECT_EQ(rowText(24, 1, 78), position.substr(0, 78)) << length;
    EXPECT_EQ(attrAt(79, 24), 15) << length;
    // A blank top row shows that the long bar did not spill over or scroll.
    EXPECT_EQ(trimmedRow(0), "") << length;
  }
  // Wide numbers push the credit to the right: 39 + 30 + 6 cells are used before it, so three
  // letters fit.
  drawPositionBar("Current City: ", "Saltmar", 123456, -99999, 7, 1000000);
  EXPECT_EQ(rowText(24, 1, 78),
            "Current City: Saltmar             Pos: 123456x,-99999y  7xa,1000000ya      Bri");
  EXPECT_EQ(attrAt(79, 24), 15);
}
