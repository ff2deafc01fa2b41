/*
 * Drives createCharacter with scripted keystrokes, then checks the global game state and the
 * screens drawn along the way. The first two tests feed one script through the fixture and read
 * recorded frames, because the pickers are already wiped from the live screen once the last key is
 * taken. The other two build a fresh HeadlessBackend for each case and call runGameCode directly,
 * so that several scripts can run inside one test.
 */
#include <cstring>
#include <filesystem>

#include "support/harness.h"

class CharacterCreationTest : public GameTest {};

TEST_F(CharacterCreationTest, DrawsTheNamePromptAndBothPickers) {
  // The script stops after the race key, so the last recorded frame is the one with the race
  // picker. The echo keeps the whole "Bob Smith", while game.name is cut at the space to "Bob".
  typeText("Bob Smith\rd");
  ScreenRecorder seen(backend);
  run([] { createCharacter(); });
  ASSERT_GE(seen.size(), 6u);
  std::size_t atRace = seen.size() - 1;
  EXPECT_EQ(seen.row(atRace, 0, 1, 20), " Quenmarl Ashreach! ");
  // Mind the argument order: row takes frame, row, column and length, but attr takes frame, column
  // and row.
  EXPECT_EQ(seen.attr(atRace, 1, 0), 31);
  EXPECT_EQ(seen.row(atRace, 3, 4, 39), "Enter your name (one word max 20 chars)");
  EXPECT_EQ(seen.row(atRace, 4, 4, 16), ": Bob Smith     ");
  EXPECT_EQ(seen.row(atRace, 7, 4, 12), "Pick a race:");
  EXPECT_EQ(seen.row(atRace, 9, 4, 21), "Verenmal        Skarn");
  EXPECT_EQ(seen.attr(atRace, 4, 9), 9);
  EXPECT_EQ(seen.attr(atRace, 12, 9), 12);
  EXPECT_EQ(seen.row(atRace, 10, 4, 23), std::string(23, '-'));
  const char* rows[] = {"(H)ovan         (O)zu", "(N)yth Kari     (U)mbrel",
                        "(D)obri         (T)hask", "(G)ralt         V(A)rsil",
                        "C(R)eshal       (B)rae Tovi"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(seen.row(atRace, 11 + i, 4, static_cast<int>(std::strlen(rows[i]))), rows[i]);
  // The right-hand names start 16 characters into each row string, which is screen column 4 + 16 =
  // 20.
  const int leftColours[] = {15, 10, 14, 13, 11};
  const int rightColours[] = {2, 7, 9, 6, 12};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(seen.attr(atRace, 4, 11 + i), leftColours[i]) << i;
    EXPECT_EQ(seen.attr(atRace, 20, 11 + i), rightColours[i]) << i;
  }
  EXPECT_EQ(seen.row(atRace, 17, 2, 28), "Pick the letter in the ( )'s");
  EXPECT_EQ(seen.row(atRace, 18, 2, 3), ":  ");
  EXPECT_EQ(game.name, "Bob");
  EXPECT_EQ(game.race, 3);
}

TEST_F(CharacterCreationTest, ClassPickerStandsBesideTheRacePicker) {
  typeText("Ann\rgk");
  ScreenRecorder seen(backend);
  run([] { createCharacter(); });
  std::size_t atClass = seen.size() - 1;
  EXPECT_EQ(seen.row(atClass, 7, 49, 13), "Pick a class:");
  EXPECT_EQ(seen.row(atClass, 11, 49, 23), "(W)endrak      (P)yleth");
  EXPECT_EQ(seen.row(atClass, 15, 49, 29), "(D)ravo        S(e)ln Varokai");
  const int leftColours[] = {7, 11, 13, 1, 6};
  const int rightColours[] = {15, 14, 5, 2, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(seen.attr(atClass, 49, 11 + i), leftColours[i]) << i;
    EXPECT_EQ(seen.attr(atClass, 64, 11 + i), rightColours[i]) << i;
  }
  EXPECT_EQ(seen.row(atClass, 17, 47, 28), "Pick the letter in the ( )'s");
  EXPECT_EQ(seen.row(atClass, 11, 4, 7), "(H)ovan");  // the race picker is still there
  EXPECT_EQ(game.race, 2);
  EXPECT_EQ(game.charClass, 5);
  // The live screen is already blank here, so the checks above have to read the recorded frame.
  EXPECT_EQ(trimmedRow(11), "");  // cleared after the pick
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(game.zoneId, 1);
}

TEST_F(CharacterCreationTest, PickerKeysInEitherCaseAndExtendedKeysAsTheirLetter) {
  // The letter in parentheses picks, not the first letter: "a" takes V(A)rsil, race 7, and "e"
  // takes S(e)ln Varokai, class 9. Race numbers do not follow the screen order either, as G is 2
  // and D is 3. An extended key counts as the letter whose ASCII code equals its scan code, so Up
  // (72) acts as H.
  struct Case {
    std::vector<std::string> presses;
    int race;
    int charClass;
  } cases[] = {
      {{"a", "e"}, 7, 9},
      {{keyUpPress, keyUpPress}, 0, 7},             // H at both
      {{keyLeftPress, "b", keyLeftPress}, 8, 5},    // K ignored for races
      {{functionKeyPress(7), keyDownPress}, 7, 1},  // F7 sends A; Down sends P
      {{"x", "5", "R", "r"}, 9, 3},
  };
  for (const Case& c : cases) {
    resetGameState();
    HeadlessBackend script;
    script.addBytes("Kim\r");
    script.addPresses(c.presses);
    RunResult result = runGameCode([] { createCharacter(); });
    EXPECT_EQ(result.outcome, Outcome::Returned);
    EXPECT_EQ(game.race, c.race);
    EXPECT_EQ(game.charClass, c.charClass);
  }
}

TEST_F(CharacterCreationTest, EscOrQAtAPickerEndsWithNothingWritten) {
  // Covers leaving at the first picker and, after "h" has chosen a race, at the second.
  for (std::vector<std::string> presses :
       {std::vector<std::string>{escPress}, {"q"}, {"h", "Q"}, {"h", escPress}}) {
    HeadlessBackend script;
    script.addBytes("Kim\r");
    script.addPresses(presses);
    setColor(15);
    RunResult result = runGameCode([] { createCharacter(); });
    EXPECT_EQ(result.outcome, Outcome::Ended);
    EXPECT_EQ(result.exitCode, 0);
    // Row 3 held the name prompt, so an empty row shows that the screen was cleared on the way
    // out.
    EXPECT_EQ(trimmedRow(3), "");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "SAVE"));
  }
}
