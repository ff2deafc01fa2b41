// The console: an 80x25 grid of cells that every screen draws into with
// cursor addressing and colour attributes, and the key input that drives the
// game. The grid is the single source of truth; a backend (terminal or
// headless) shows it and supplies key bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"

constexpr const char* gameVersion = "v0.3.4";  // shown in the title bar
constexpr int screenWidth = 80;
constexpr int screenHeight = 25;

// The colour attributes screens share: background * 16 + foreground.
namespace colour {
constexpr int experience = 5;   // magenta
constexpr int plain = 7;        // grey, the console's own
constexpr int dim = 8;          // dark grey: a choice not in effect
constexpr int mp = 9;           // light blue
constexpr int hp = 12;          // light red
constexpr int text = 15;        // white: ordinary text and frames
constexpr int bar = 31;         // white on blue: title, heading and status bars
constexpr int barFigures = 30;  // yellow on blue: the numbers in a status bar
}  // namespace colour

// Console primitives (console.cpp, keys.cpp).
void clearScreen();
void gotoXY(int column, int row);
void setColor(int attribute);
// Formats are string literals; file or typed text goes in as an argument.
// Line breaks act where a format ends with them; bytes of an argument are
// always glyphs.
[[gnu::format(printf, 1, 2)]] void printText(const char* format, ...);
// Moves the cursor, then prints as printText does.
[[gnu::format(printf, 3, 4)]] void printAt(int column, int row, const char* format, ...);
// The text printText would write for the same format and arguments.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
// Text drawn byte for byte, with no format and no control interpretation.
void printPlain(std::string_view text);
void printLine(std::string_view text);
KeyCode readKey();
// One byte, letters upper-cased, extended keys not combined: a function or
// cursor key gives its prefix (0, or 224 for the grey keys) and leaves its
// second code in the queue, where the next read of any kind finds it as a key
// of its own.
int readKeyUpper();
void waitKey();
// Reads one word of at most maxLength characters with a line editor.
void readWord(std::string& word, std::size_t maxLength);
void pause(int milliseconds);
void hideCursor();
void setConsoleTitle(const char* title);
// Ends the program: presents the screen, restores the terminal, exits.
[[noreturn]] void endProgram(int exitCode);

// How the game ends (program_end.cpp). The farewell is shown on the
// terminal's normal screen once the game has given the terminal back.
void setFarewell(std::string text);
// Asked when the game must end outside the screens' own ways out: for a
// signal that asks the program to end, or with 0 when the player leaves where
// no screen reads keys. It keeps what must be kept, sets the farewell and
// returns the exit status.
using LeaveHandler = int (*)(int signalNumber);
void setLeaveHandler(LeaveHandler handler);
// The exit status of an end asked for by a signal: 128 + the signal, 0 for none.
int signalExitStatus(int signalNumber);
// Runs the handler once after it is set; without one, or again, the exit
// status of the signal.
int leaveGame(int signalNumber);

// ScreenFrame (frame.cpp): the title bar, heading and status bars.
void drawTitleBar();
void drawHeading(const char* text);
void drawZoneStatusBar(const std::string& zoneName);
// `label` is "Current Zone: " or "Current City: "; the name fills 19 columns.
void drawPositionBar(const char* label, const std::string& name, int x, int y, int previousX,
                     int previousY);
// Clears the screen, then title bar, heading and the status bar naming the zone.
void drawMenuFrame(const char* heading, const std::string& zoneName);
void eraseHeading();
// The edges of a single-lined box `inner` columns wide between its corners;
// a title on the top edge follows its first line cell.
void drawBoxTop(int column, int row, int inner, std::string_view title = {});
void drawBoxBottom(int column, int row, int inner);
