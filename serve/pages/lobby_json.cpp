// The live lobby feed's message. Its field names are public: the browser's
// lobby and the terminal client read them (see docs/hosting.md).
#include <boost/json.hpp>

#include "serve/pages/pages.h"

std::string lobbyJson(const std::vector<LobbyRow>& rows) {
  boost::json::array games;
  for (const auto& row : rows) {
    boost::json::object game;
    game["player"] = row.name;
    game["character"] = row.character;
    game["level"] = row.level;
    game["zone"] = row.zone;
    game["idle"] = row.idleSeconds;
    game["watchers"] = row.watchers;
    if (!row.host.empty()) game["host"] = row.host;
    game["watch"] = "/watch/" + row.name;
    game["terminal"] = row.terminal;
    games.push_back(std::move(game));
  }
  return boost::json::serialize(
      boost::json::object{{"type", "lobby"}, {"games", std::move(games)}});
}
