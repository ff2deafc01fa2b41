// The benchmark: one scripted run of the game on the shipped data, measured
// on the headless backend (cells that change, time per key) and on the curses
// backend in a pseudo-terminal (bytes the terminal receives, time per key).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/grid.h"

// One key press: the bytes the console hands the game and the bytes an
// xterm sends for it (cursor and function keys in application mode).
struct BenchKey {
  std::string console;
  std::string terminal;
};

// What the script's player was doing with a key, for the per-screen table.
enum class Activity : std::uint8_t {
  zoneStep,
  zoneCrossing,
  townStep,
  townLeaving,
  encounter,  // a step that met an opponent: the banner
  fight,      // keys on the banner and the fight screen
  shop,
  sheet,    // the character sheet, opened and closed
  network,  // the network view, by N or by Z and a slot
  menu,     // opening and closing the other screens
  count,
};
const char* activityName(Activity activity);

// The recorded run: the keys and, for each, what the headless grid showed.
struct KeyRecord {
  Activity activity = Activity::zoneStep;
  std::uint32_t changedCells = 0;       // grid at this key's read against the next read
  std::uint32_t changedInPresents = 0;  // summed over every present the key caused
  std::uint32_t presents = 0;
  std::uint64_t naiveBytes = 0;  // every cell with its colour, at every present
  std::uint64_t floorBytes = 0;  // the fewest bytes from this key's screen to the next
  std::uint64_t gridHash = 0;    // the grid the key was read on
};

// How the script went, in the player's terms.
struct ScriptSummary {
  int steps = 0;
  int crossings = 0;
  int zonesVisited = 0;
  int townVisits = 0;
  int shopVisits = 0;
  int fights = 0;
  int fightsWon = 0;
  int menusOpened = 0;
  int escapes = 0;
  int levelReached = 0;
};

struct RecordedRun {
  std::vector<BenchKey> keys;
  std::vector<KeyRecord> records;
  ScriptSummary summary;
  bool died = false;
};

// A 64-bit hash of every cell.
std::uint64_t gridHash(const CellGrid& cells);
// Bytes of a repaint that sends every cell with its colour and a cursor
// address per row, as the simplest terminal output would.
std::uint64_t naiveRepaintBytes(const CellGrid& cells);

// What the terminal holds between keys, for the byte floor: the cursor
// (row -1 while unknown) and the colour attribute of the pen (-1 unknown).
struct FloorState {
  int column = 0;
  int row = -1;
  int pen = -1;
  bool pendingWrap = false;  // the last column was written: the next glyph wraps
};
// The fewest bytes that turn the terminal's `before` into `after`.
std::uint64_t floorBytes(const CellGrid& before, const CellGrid& after, FloorState& state);

// Plays `keyCount` keys from a seeded script on the headless backend in the
// working directory, which holds the data and the character file.
RecordedRun recordScript(std::uint32_t gameSeed, std::uint32_t scriptSeed, int keyCount);

// Replays the keys on a do-nothing backend; nanoseconds per key.
std::vector<std::uint64_t> timeHeadlessReplay(const std::vector<BenchKey>& keys,
                                              std::uint32_t gameSeed);

// The curses backend in a pseudo-terminal of 80x25 (TERM=xterm-256color).
struct TerminalRun {
  bool completed = false;  // every key was read and the grids matched the recording
  std::string failure;
  std::uint64_t startupBytes = 0;  // before the first key read: the logo screen
  std::vector<std::uint64_t> bytesPerKey;
  std::vector<std::uint64_t> nanosPerKey;  // key written to the terminal until the next read
  std::uint64_t pauseNanos = 0;            // of that, the game's own pauses
  std::uint64_t startupNanos = 0;          // start of the terminal backend to the first key read
  long peakKilobytes = 0;
  std::string output;  // every byte the terminal received, marks included
};
// How the grid reaches the terminal: through the game's own update writer
// (only what changed), as a plain port would (every cell handed to curses at
// every present), with the writer repainting everything at every present, or
// with the writer also keeping each blank's foreground colour, which no player
// sees.
enum class Output { changedCells, plainPort, fullRepaint, blankForegroundsKept };
TerminalRun runInTerminal(const RecordedRun& recorded, std::uint32_t gameSeed, Output how);

// The game's start-up and peak memory beside a bare curses program's, as the
// start-up driver (bench/startup/) measures them, each started afresh in
// turns: the game to its first full screen, the bare program's whole run.
struct StartupComparison {
  bool ok = false;
  std::string failure;
  std::vector<double> gameMillis, bareMillis;
  long gameKilobytes = 0, bareKilobytes = 0, driverKilobytes = 0;
};
StartupComparison compareStartup(const std::string& game, const std::filesystem::path& workDir,
                                 int pairs);

long peakKilobytesOfSelf();
