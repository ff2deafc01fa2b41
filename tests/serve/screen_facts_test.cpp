#include <gtest/gtest.h>

#include "serve/games/games.h"

namespace {

// Text at a row (0-based) and column (1-based), as the game's curses output
// places it.
std::string at(int row, int column, std::string_view text) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column) + "H" + std::string(text);
}

const std::string positionBar =
    at(24, 2, "Current Zone: The Saltmar         Pos: 40x,13y 40xa,13ya      Brindlewick 2026");
// The character sheet's title and level lines; the box sides are U+2502.
const std::string sheet = at(3, 5, "\xe2\x94\x8c Character Info \xe2\x94\x90") +
                          at(8, 5, "\xe2\x94\x82Level: 12                  \xe2\x94\x82");

TEST(ScreenFacts, TheZoneFromThePositionBarAndTheLevelFromTheSheet) {
  struct Case {
    std::string output;
    std::optional<std::string> zone;
    std::optional<int> level;
  };
  const Case cases[] = {
      {positionBar, "The Saltmar", std::nullopt},
      {positionBar + sheet, "The Saltmar", 12},
      // A long name cut short by the bar itself.
      {at(24, 2, "Current Zone: Ashreach Long Name O Pos: 40x,13y"), "Ashreach Long Name O",
       std::nullopt},
      // A fight shows the zone without a position: not read.
      {at(24, 2, "Current Zone: Gloamfen"), std::nullopt, std::nullopt},
      // The network character's panel has a level line but no sheet title.
      {at(8, 5, "\xe2\x94\x82Level: 7   \xe2\x94\x82"), std::nullopt, std::nullopt},
      {at(3, 5, "Character Info") + at(8, 5, "\xe2\x94\x82Level: x"), std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& [output, zone, level] : cases) {
    ScreenState screen(25, 80);
    screen.feed(output);
    EXPECT_EQ(zoneOnScreen(screen), zone) << output;
    EXPECT_EQ(levelOnScreen(screen), level) << output;
  }
}

}  // namespace
