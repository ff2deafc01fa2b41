// The game binary in a real terminal: a character file fit for the terminal
// tests, starting the game, and the key scripts that bring it to a screen.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_program.h"

// The character file's 42 lines for a character fit for terminal tests: it
// wins every fight and never takes a blow (the best armour and weapon, few hp
// for short fights). Fields named in `overrides` by line number (1-42) win.
struct CharacterLine {
  int line;
  std::string value;
};
std::string testCharacterFile(const std::vector<CharacterLine>& overrides = {});

// Starts the game binary in `workDir` (which must hold the data files).
std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                int columns = 80, int rows = 25);
std::unique_ptr<PtySession> startGameInTerminal(const std::filesystem::path& workDir,
                                                const PtyOptions& options);

// Screens of the game as the terminal shows them.
bool mapShown(const TerminalScreen& screen);  // a zone or town, with its position bar
// A map whose position bar shows `position` ("41x,13y").
bool positionShown(const TerminalScreen& screen, std::string_view position);
bool bannerShown(const TerminalScreen& screen);  // the FIGHT! banner
// From the start of the game with a character file to the zone screen.
bool passLogo(PtySession& session);
// From the banner to the map again, attacking until the opponent is dead.
bool fightToTheEnd(PtySession& session);
