// What the lobby tells of a game from its screen alone: the zone from the
// position bar of the zone screen, the level from the character sheet. The
// server knows nothing of the game's rules; it reads what a watcher would.
#include <charconv>

#include "serve/games/games.h"

namespace {

constexpr int positionBarRow = 24;
constexpr std::string_view zoneLabel = " Current Zone: ";
constexpr std::string_view positionLabel = " Pos: ";
constexpr int sheetTitleRow = 3;
constexpr std::string_view sheetTitle = "Character Info";
constexpr int sheetLevelRow = 8;
constexpr std::string_view levelLabel = "\xe2\x94\x82Level: ";  // │Level:

std::string_view trimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> zoneOnScreen(const ScreenState& screen) {
  const std::string bar = screen.rowText(positionBarRow);
  if (!std::string_view(bar).starts_with(zoneLabel)) return std::nullopt;
  const auto end = bar.find(positionLabel, zoneLabel.size());
  if (end == std::string::npos) return std::nullopt;
  const auto zone =
      trimmedRight(std::string_view(bar).substr(zoneLabel.size(), end - zoneLabel.size()));
  if (zone.empty()) return std::nullopt;
  return std::string(zone);
}

std::optional<int> levelOnScreen(const ScreenState& screen) {
  if (screen.rowText(sheetTitleRow).find(sheetTitle) == std::string::npos) return std::nullopt;
  const std::string row = screen.rowText(sheetLevelRow);
  const auto label = row.find(levelLabel);
  if (label == std::string::npos) return std::nullopt;
  const char* first = row.data() + label + levelLabel.size();
  int level = 0;
  const auto [end, code] = std::from_chars(first, row.data() + row.size(), level);
  if (code != std::errc() || end == first || level <= 0) return std::nullopt;
  return level;
}
