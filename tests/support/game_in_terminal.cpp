/*
 * Runs the game on a pseudo-terminal and steers it by what the screen shows. Small predicates
 * recognise the map and the fight banner by text at fixed places, and the key scripts wait between
 * keys for the screen to settle or the program to fall idle, not for a fixed time.
 */
#include "support/game_in_terminal.h"

std::string testCharacterFile(const std::vector<CharacterLine>& overrides) {
  std::vector<std::string> lines = {
      "Tester", "0",  "0",                         // name, race, class
      "10",     "10", "25", "25", "0",  "0", "1",  // hp, max, mp, max, last ac, experience, level
      "16",     "16", "16", "16", "16", "0", "0",  // attributes, last hit, reserved
      "0",      "0",  "5",  "10",                  // pet, name tag, Steel Fullplate, Demonslayer
      "500",    "5",  "5",  "40", "13", "1", "1",  // gold, potions, position, network, zone
  };
  // The 28 values above are padded with "0" to 42 lines. Overrides count from 1, so {28, "2"}
  // changes index 27, the zone; a number outside 1 to 42 makes `at` throw, and the later of two
  // overrides for one line wins.
  lines.resize(42, "0");
  for (const CharacterLine& line : overrides)
    lines.at(static_cast<std::size_t>(line.line - 1)) = line.value;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir, int columns,
                                                int rows) {
  return std::make_unique<PtySession>(QUENMARL_BINARY, workDir, columns, rows);
}

std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                const PtyOptions& options) {
  return std::make_unique<PtySession>(QUENMARL_BINARY, workDir, options);
}

bool mapShown(const TerminalScreen& screen) {
  return screen.rowText(24).find(" Pos: ") != std::string::npos;
}

bool positionShown(const TerminalScreen& screen, std::string_view position) {
  return mapShown(screen) && screen.rowText(24).find(position) != std::string::npos;
}

// The row count is tested before any row is read. A second row holding "Screen" rules the banner
// out even when the blocks match.
bool bannerShown(const TerminalScreen& screen) {
  return screen.rows() > 17 && screen.rowText(6, 8, 10) == "██████████" &&
         screen.rowText(1).find("Screen") == std::string::npos;
}

bool passLogo(PtySession& session) {
  if (!session.waitUntilSettled([](const TerminalScreen& screen) {
        return screen.contains("Press any key to continue");
      }))
    return false;
  session.send("x");
  return session.waitUntilSettled(mapShown);
}

bool fightToTheEnd(PtySession& session) {
  if (bannerShown(session.screen())) session.send("x");
  // The cap turns a fight that does not end into a false result instead of an endless loop.
  for (int key = 0; key < 400; ++key) {
    if (!session.waitUntilIdle()) return false;
    if (mapShown(session.screen())) return true;
    // Attack from the menu; any key ends a round's messages.
    session.send("a");
  }
  return false;
}
