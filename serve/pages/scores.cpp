// Scores from the players' save files, read with the game's own reader. The
// reader fills the global GameState, so each character is copied out of it
// right after reading.
#include <algorithm>

#include "game/game.h"
#include "game/text_file.h"
#include "serve/pages/pages.h"
#include "world/world.h"

namespace {

// The game's own reader: without waiting, regular files only, so a pipe or
// device left in a player's folder cannot hold up the server.
std::optional<std::string> readGameFile(const std::string& path) {
  std::string text;
  if (path.empty() || !readWholeFile(path, text)) return std::nullopt;
  return text;
}

std::string zoneName(int zoneId, const std::filesystem::path& data) {
  const std::string file = zoneFileName(zoneId);
  if (file.empty()) return "";
  const std::string path = findPathIgnoringCase((data / zoneFolder).string(), file);
  const auto text = readGameFile(path);
  if (!text) return "";
  ZoneMap zone;
  parseZoneText(*text, zone);
  return cp437Text(zone.name);
}

std::optional<ScoreRow> readScore(const std::string& player, const std::filesystem::path& folder,
                                  const std::filesystem::path& data) {
  const std::string saveFolder = findPathIgnoringCase(folder.string(), characterFolder);
  if (saveFolder.empty()) return std::nullopt;
  const std::string path = findPathIgnoringCase(saveFolder, characterFileName);
  const auto text = readGameFile(path);
  if (!text) return std::nullopt;
  resetGameState();
  readCharacterText(*text);
  boundCharacterFields();
  ScoreRow row{player,
               cp437Text(game.name),
               game.level,
               tableEntry(raceNames, game.race),
               tableEntry(classNames, game.charClass),
               ""};
  const int zoneId = game.savedZone;
  resetGameState();
  row.zone = zoneName(zoneId, data);
  return row;
}

}  // namespace

std::vector<ScoreRow> readScores(const std::vector<std::string>& players,
                                 const std::filesystem::path& playersFolder,
                                 const std::filesystem::path& data) {
  std::vector<ScoreRow> rows;
  for (const auto& player : players)
    if (auto row = readScore(player, playersFolder / player, data)) rows.push_back(*row);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ScoreRow& a, const ScoreRow& b) { return a.level > b.level; });
  return rows;
}
