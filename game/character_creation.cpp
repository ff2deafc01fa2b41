// Character creation: the name prompt and the race and class pickers, built
// up on one screen below the file-not-found messages.
#include "console/console.h"
#include "game/game.h"

namespace {

struct PickerLabel {
  const char* text;
  int attribute;
};

struct PickerRow {
  PickerLabel left;
  PickerLabel right;  // its leading blanks put the label in the second column
};

// Thask is shown in 9 here, though its race colour is 11.
constexpr PickerRow raceRows[] = {
    {{"(H)ovan", 15}, {"         (O)zu", 2}},        {{"(N)yth Kari", 10}, {"     (U)mbrel", 7}},
    {{"(D)obri", 14}, {"         (T)hask", 9}},      {{"(G)ralt", 13}, {"         V(A)rsil", 6}},
    {{"C(R)eshal", 11}, {"       (B)rae Tovi", 12}},
};

constexpr PickerRow classRows[] = {
    {{"(W)endrak", 7}, {"      (P)yleth", 15}},      {{"(M)irn", 11}, {"         (R)usko", 14}},
    {{"V(A)skrel", 13}, {"      Thorna(K)", 5}},     {{"(S)ethul", 1}, {"       (H)esket", 2}},
    {{"(D)ravo", 6}, {"        S(e)ln Varokai", 4}},
};

// The letter of each race and class index.
constexpr char raceKeys[] = "HNGDOUTABR";
constexpr char classKeys[] = "WPMRAKSHDE";

void drawPickerRows(const PickerRow (&rows)[5], int column) {
  for (int i = 0; i < 5; ++i) {
    gotoXY(column, 11 + i);
    setColor(rows[i].left.attribute);
    printText("%s", rows[i].left.text);
    setColor(rows[i].right.attribute);
    printText("%s", rows[i].right.text);
  }
  setColor(colour::text);
}

void drawPickerPrompt(int column) {
  printAt(column, 17, "Pick the letter in the ( )'s");
  printAt(column, 18, ": ");
}

// Reads keys until one names an entry; Esc or Q ends the program.
int pickIndex(const char (&letters)[11]) {
  for (;;) {
    int key = readKeyUpper();
    if (key == keyEscape || key == 'Q') {
      clearScreen();
      endProgram(0);
    }
    for (int i = 0; i < 10; ++i)
      if (key == letters[i]) return i;
  }
}

void enterName() {
  drawTitleBar();
  gotoXY(4, 3);
  setColor(colour::text);
  printText("Enter your name (one word max 20 chars)");
  printAt(4, 4, ": ");
  setColor(colour::text);
  readWord(game.name, maxNameLength);
}

void pickRace() {
  gotoXY(4, 7);
  setColor(colour::text);
  printText("Pick a race:");
  gotoXY(4, 9);
  setColor(9);
  printText("Verenmal");
  setColor(12);
  printText("        Skarn");
  gotoXY(4, 10);
  setColor(colour::text);
  printText("-----------------------");
  drawPickerRows(raceRows, 4);
  drawPickerPrompt(2);
  game.race = pickIndex(raceKeys);
}

void pickClass() {
  printAt(49, 7, "Pick a class:");
  printAt(49, 10, "-----------------------");
  drawPickerRows(classRows, 49);
  drawPickerPrompt(47);
  game.charClass = pickIndex(classKeys);
  clearScreen();
}

}  // namespace

void createCharacter() {
  enterName();
  pickRace();
  pickClass();
  setNewCharacterDefaults();
}
