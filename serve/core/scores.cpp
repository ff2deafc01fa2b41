// Scores from the players' save files, read with the game's own reader. The
// reader fills the global GameState, so each character is copied out of it
// right after reading.
#include <algorithm>
#include <fstream>

#include "game/game.h"
#include "serve/core/core.h"
#include "world/world.h"

namespace {

// A save is a few hundred bytes; anything much larger is not one.
constexpr std::streamsize largestFile = 64 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Asks for one byte over the limit to tell a full file from a longer one: 65536 bytes pass,
  // while 65537 are refused. A shorter file sets the stream's fail bit, so gcount decides rather
  // than the stream's state.
  std::string text(static_cast<std::size_t>(largestFile) + 1, '\0');
  in.read(text.data(), largestFile + 1);
  if (in.gcount() > largestFile) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Each failure on the way, from an id without a file name to an unreadable file, gives an empty
// name, so the player's row survives without its zone.
std::string zoneName(int zoneId, const std::filesystem::path& data) {
  const std::string file = zoneFileName(zoneId);
  if (file.empty()) return "";
  const std::string path = findPathIgnoringCase((data / zoneFolder).string(), file);
  const auto text = path.empty() ? std::nullopt : readSmallFile(path);
  if (!text) return "";
  ZoneMap zone;
  parseZoneText(*text, zone);
  return cp437Text(zone.name);
}

// Uses the global game state as its workspace, resetting it before the read and again after the
// copy, so one player's values don't carry over into the next row. Two calls must not run at the
// same time. A missing, unreadable or oversized save gives no row.
std::optional<ScoreRow> readScore(const std::string& player, const std::filesystem::path& folder,
                                  const std::filesystem::path& data) {
  const std::string saveFolder = findPathIgnoringCase(folder.string(), characterFolder);
  if (saveFolder.empty()) return std::nullopt;
  const std::string path = findPathIgnoringCase(saveFolder, characterFileName);
  const auto text = path.empty() ? std::nullopt : readSmallFile(path);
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
  // Taken before the reset, because zoneName runs only after it.
  const int zoneId = game.savedZone;
  resetGameState();
  row.zone = zoneName(zoneId, data);
  return row;
}

}  // namespace

// Players without a readable save are left out, so there may be fewer rows than players. The
// stable sort keeps equal levels in the order of `players`: levels 3, 7, 3 come out as 7, then the
// first 3, then the last.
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
