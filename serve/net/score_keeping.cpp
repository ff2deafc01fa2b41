// The score table beside the games: gathered at start and refreshed when a
// game ends, with every file read on the file pool and the result posted back
// to the io_context, which alone touches the table. A game that starts gets
// the leaders' characters in its NET folder the same way.
#include <boost/asio/post.hpp>

#include "serve/net/net.h"

namespace {

constexpr std::size_t leaders = 10;

}  // namespace

void SharedState::gatherScores(std::vector<std::string> names,
                               std::vector<PlayerHistory> histories) {
  zoneNames_ = readZoneNames(options.data);
  asio::post(files_, [this, names = std::move(names), histories = std::move(histories)] {
    auto rows = readScores(names, options.home / "players", zoneNames_);
    std::map<std::string_view, const PlayerHistory*> byName;
    for (const PlayerHistory& history : histories) byName[history.name] = &history;
    for (ScoreRow& row : rows) {
      const auto found = byName.find(row.player);
      if (found == byName.end()) continue;
      row.lastPlayed = found->second->lastPlayed;
      row.deaths = found->second->deaths;
    }
    backOnIo([this, rows = std::move(rows)]() mutable {
      scores.fill(std::move(rows));
      logEvent("scores gathered", {{"players", std::to_string(scores.ranked().size())}});
    });
  });
}

void SharedState::keepScore(const Game& game) {
  const bool died = game.fate() && game.fate()->ending == GameEnd::died;
  asio::post(files_, [this, name = game.name(), folder = playerFolder(game.name()), died] {
    ScoreRow saved = readSavedCharacter(name, folder, zoneNames_);
    backOnIo([this, name, saved = std::move(saved), died]() mutable {
      scores.gameEnded(name, std::move(saved), died, unixNow());
    });
  });
}

void SharedState::fillLeaders(const std::string& name) {
  asio::post(files_, [name, folder = playerFolder(name), saves = scores.leaderSaves(leaders)] {
    std::string error;
    if (!fillNetFolder(folder, saves, error))
      logEvent("net folder not filled", {{"name", name}, {"reason", error}});
  });
}

// Another host stored the player's save, which is now in the folder here.
void SharedState::keepScoreStoredElsewhere(const std::string& name) {
  asio::post(files_, [this, name, folder = playerFolder(name)] {
    ScoreRow saved = readSavedCharacter(name, folder, zoneNames_);
    backOnIo([this, name, saved = std::move(saved)]() mutable {
      scores.gameEnded(name, std::move(saved), false, unixNow());
    });
  });
}
