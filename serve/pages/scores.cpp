// The characters of the score table, read from the players' saves with the
// game's own reader. The reader fills the global GameState, so each character
// is copied out of it right after reading, one reader at a time.
#include <mutex>

#include "game/game.h"
#include "game/text_file.h"
#include "serve/pages/pages.h"
#include "world/world.h"

namespace {

// The zones a save can name: 1 to 14.
constexpr int lastZone = 14;
// The game writes 42 lines of at most 19 characters and CR LF; a save kept
// for the leaders' NET/ folders is no larger.
constexpr std::size_t largestSave = 1024;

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

}  // namespace

ZoneNames readZoneNames(const std::filesystem::path& data) {
  ZoneNames names(lastZone + 1);
  for (int zone = 1; zone <= lastZone; ++zone)
    names[static_cast<std::size_t>(zone)] = zoneName(zone, data);
  return names;
}

ScoreRow readSavedCharacter(const std::string& player, const std::filesystem::path& folder,
                            const ZoneNames& zones) {
  ScoreRow row;
  row.player = player;
  static std::mutex gameState;
  const std::lock_guard<std::mutex> reading(gameState);
  const std::string saveFolder = findPathIgnoringCase(folder.string(), characterFolder);
  const auto text = readGameFile(
      saveFolder.empty() ? std::string() : findPathIgnoringCase(saveFolder, characterFileName));
  if (!text) return row;
  resetGameState();
  readCharacterText(*text);
  boundCharacterFields();
  row.hasCharacter = true;
  row.character = cp437Text(game.name);
  row.race = tableEntry(raceNames, game.race);
  row.characterClass = tableEntry(classNames, game.charClass);
  row.level = game.level;
  row.experience = game.experience;
  row.gold = game.gold;
  const auto zone = static_cast<std::size_t>(game.savedZone);
  row.zone = zone < zones.size() ? zones[zone] : "";
  if (text->size() <= largestSave) row.save = *text;
  resetGameState();
  return row;
}

std::vector<ScoreRow> readScores(const std::vector<std::string>& players,
                                 const std::filesystem::path& playersFolder,
                                 const ZoneNames& zones) {
  std::vector<ScoreRow> rows;
  rows.reserve(players.size());
  for (const auto& player : players)
    rows.push_back(readSavedCharacter(player, playersFolder / player, zones));
  return rows;
}
