/*
 * Exercises text output, cursor moves and key reading on the 80 by 25 character grid. Output tests
 * print and then read cells, colours and the cursor back from the grid. Input tests queue their
 * bytes first and call the reading functions inside run or runGameCode, because the readers take
 * bytes in the order they were queued. Note that gotoXY, charAt and attrAt take the column first,
 * while rowText takes the row, then the column and the length.
 */
#include "console/grid.h"
#include "support/harness.h"

class ConsoleTest : public GameTest {};

TEST_F(ConsoleTest, ClearScreenFillsWithTheAttributeInEffect) {
  // The second round has to replace the colour left by the first.
  for (int attribute : {31, 15}) {
    setColor(attribute);
    printText("xyz");
    clearScreen();
    for (int row = 0; row < screenHeight; ++row)
      for (int column = 0; column < screenWidth; ++column) {
        ASSERT_EQ(charAt(column, row), ' ');
        ASSERT_EQ(attrAt(column, row), attribute);
      }
    EXPECT_EQ(consoleState().cursorX, 0);
    EXPECT_EQ(consoleState().cursorY, 0);
  }
}

TEST_F(ConsoleTest, RefusedMovesLeaveTheCursorWhereTheLastTextEnded) {
  gotoXY(5, 3);
  printText("ab");
  // Columns end at 79 and rows at 24, so each of these is refused. The first pair is spelt out
  // because it fixes the element type of the list.
  for (auto [x, y] : {std::pair{-1, -1}, {80, 0}, {0, 25}, {1, 26}}) {
    gotoXY(x, y);
    EXPECT_EQ(consoleState().cursorX, 7);
    EXPECT_EQ(consoleState().cursorY, 3);
  }
  printText("c");
  EXPECT_EQ(rowText(3, 5, 3), "abc");
}

TEST_F(ConsoleTest, TextWrapsPastColumn79AndLineBreaksGoToColumn0) {
  // From column 78, a and b fill the row, c wraps to column 0 of row 3, and the line break then
  // leads to row 4.
  gotoXY(78, 2);
  printText("abc\n");
  printText("d%d", 5);
  EXPECT_EQ(rowText(2, 78, 2), "ab");
  EXPECT_EQ(rowText(3, 0, 2), "c ");
  EXPECT_EQ(rowText(4, 0, 2), "d5");
}

// Nothing drawn scrolls the screen: text past the last cell, or a line break
// on the last row, is cut until the cursor moves.
TEST_F(ConsoleTest, TextPastTheLastCellIsCutInsteadOfScrolling) {
  gotoXY(0, 0);
  printText("top");
  gotoXY(78, 23);
  printText("ab%s", "cd");  // wraps from row 23 onto row 24 as before
  EXPECT_EQ(rowText(24, 0, 2), "cd");
  gotoXY(79, 24);
  setColor(31);
  printText("xy");
  // The cut outlasts a call: y, z and both later texts are lost, whichever print function sends
  // them.
  printText("z\n");
  printPlain("plain");
  printLine("line");
  EXPECT_EQ(charAt(79, 24), 'x');
  EXPECT_EQ(rowText(24, 0, 3), "cd ");
  EXPECT_EQ(attrAt(2, 24), 7);
  gotoXY(4, 24);
  // The break on the last row starts the cut, so the following cd is lost; the cd in columns 0 and
  // 1 is the earlier one.
  printText("ab\n");
  printText("cd");
  EXPECT_EQ(rowText(24, 0, 8), "cd  ab  ");
  gotoXY(0, 0);  // a move ends the cut
  printText("T");
  EXPECT_EQ(trimmedRow(0), "Top");
  EXPECT_EQ(trimmedRow(23).substr(78), "ab");
  EXPECT_EQ(consoleState().cursorY, 0);
}

TEST_F(ConsoleTest, LineBreaksInsideArgumentsAreGlyphs) {
  gotoXY(2, 3);
  // Breaks in the format move the cursor, while those from the argument take a cell each, which
  // makes eight cells up to the 7.
  printText("[%s]%d\r\n", "a\rb\nc", 7);
  EXPECT_EQ(rowText(3, 2, 8), "[a\rb\nc]7");
  EXPECT_EQ(consoleState().cursorX, 0);
  EXPECT_EQ(consoleState().cursorY, 4);
}

TEST_F(ConsoleTest, PlainTextShowsControlBytesAndPercentSignsAsGlyphs) {
  printPlain(std::string("a\x1b[2J%s%n\n\x01", 11));
  EXPECT_EQ(rowText(0, 0, 11), std::string("a\x1b[2J%s%n\n\x01", 11));
}

TEST_F(ConsoleTest, ReadKeyCombinesBothPrefixes) {
  // H is byte 72, the second byte of Up, so prefixes 0 and 224 both give keyUp. The zero byte is
  // built separately because a string literal would end at it.
  keys({functionKeyPress(1), keyUpPress, "x", std::string(1, '\0') + "H"});
  std::vector<KeyCode> codes;
  run([&] {
    for (int i = 0; i < 4; ++i) codes.push_back(readKey());
  });
  EXPECT_EQ(codes, (std::vector<KeyCode>{keyF1, keyUp, 'x', keyUp}));
}

TEST_F(ConsoleTest, ReadKeyUpperAndWaitKeyTakeSingleBytes) {
  // Prefixes are not combined here: Left arrives as 224 and K (75), and waitKey takes the 224 of
  // Down, leaving P (80).
  keys({"a", keyLeftPress, keyDownPress, "z"});
  std::vector<int> codes;
  run([&] {
    codes.push_back(readKeyUpper());
    codes.push_back(readKeyUpper());
    codes.push_back(readKeyUpper());
    waitKey();  // the prefix of Down
    codes.push_back(readKeyUpper());
    codes.push_back(readKeyUpper());
  });
  EXPECT_EQ(codes, (std::vector<int>{'A', 224, 'K', 'P', 'Z'}));
}

TEST_F(ConsoleTest, ReadWordSkipsBlanksAndEmptyLinesAndKeepsTheFirstWord) {
  // Backspace removes one letter, Esc discards what was typed so far, and 26 letters are cut to
  // 19.
  struct Case {
    std::string typed;
    std::string word;
  } cases[] = {
      {"Bob Smith\r", "Bob"},   {"\r   \r  Ann\r", "Ann"},
      {"Boxb\bb\r", "Boxb"},    {"abcdefghijklmnopqrstuvwxyz\r", "abcdefghijklmnopqrs"},
      {"junk\x1bKim\r", "Kim"},
  };
  for (const Case& c : cases) {
    // A script per case keeps leftover input, such as the Smith after Bob, from reaching the next
    // one.
    HeadlessBackend script;
    script.addBytes(c.typed);
    std::string word;
    runGameCode([&] { readWord(word, maxNameLength); });
    EXPECT_EQ(word, c.word) << c.typed;
  }
}

TEST_F(ConsoleTest, ReadWordEchoesOnTheGrid) {
  typeText("Ann\r");
  gotoXY(4, 4);
  printText(": ");
  std::string word;
  run([&] { readWord(word, maxNameLength); });
  EXPECT_EQ(rowText(4, 4, 5), ": Ann");
  // The Enter that ends the word moves the cursor to the next row.
  EXPECT_EQ(consoleState().cursorY, 5);
}

TEST_F(ConsoleTest, EveryReadPresentsTheGridFirst) {
  keys({"a", "b"});
  run([] {
    readKey();
    waitKey();
  });
  EXPECT_EQ(backend.presents(), 2u);
}
