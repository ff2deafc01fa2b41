// This server as one host among several: a game starts only once the
// player's lock is this host's, the registry hears of this host's games with
// each heartbeat, and a game whose lock went to another host is hung up.
#include <algorithm>
#include <boost/asio/post.hpp>

#include "serve/net/net.h"

namespace {

constexpr auto beatEvery = std::chrono::seconds(1);

// Leaves address and started unset; beatHosts adds the address itself.
LiveGame liveGameOf(const LobbyRow& row) {
  LiveGame game;
  game.player = row.name;
  game.character = row.character;
  game.level = row.level;
  game.zone = row.zone;
  // Sent as a moment rather than a duration, so that it stays right as time passes: idle for 30 at
  // 1000 is sent as 970, and a host reading it at 1005 gets 35.
  game.idleSince = unixNow() - row.idleSeconds;
  game.watchers = row.watchers;
  return game;
}

}  // namespace

// Called from open() only with a PostgreSQL database. Otherwise hosts stays null, which the other
// methods take to mean that this host is alone.
void SharedState::openHosts() {
  Hosts::Hooks hooks;
  hooks.othersChanged = [this] { lobbyFeed.changed(); };
  hooks.savesChanged = [this](const std::string& player) { keepScoreStoredElsewhere(player); };
  hooks.lockLost = [this](const std::string& player) {
    // The game may have ended before the news of its lock arrives, hence the look-up.
    if (auto game = runningGame(player)) game->hangUp(HangUp::serverStopping);
  };
  hosts = std::make_unique<Hosts>(
      Hosts::Setup{options.database, options.hostName, options.publicUrl, options.home / "players"},
      [this](std::function<void()> work) { asio::post(io, std::move(work)); }, std::move(hooks));
  if (options.publicUrl.empty())
    logEvent("no public URL", {{"host", options.hostName},
                               {"reason", "other hosts cannot send players here (--public-url)"}});
  // Must exist before the first beat, which sets it.
  hostsBeat_ = std::make_unique<asio::steady_timer>(io);
  beatHosts();
}

// Each beat carries the full list of games running here, so one that has ended is simply absent
// from the next.
void SharedState::beatHosts() {
  std::vector<LiveGame> games;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [name, game] : games_) {
    games.push_back(liveGameOf(game->lobbyRow(now)));
    // The same digest that gamesElsewhere compares, so the limit per address can count games
    // across hosts without sending the address itself.
    games.back().address = tokenDigest(game->address());
  }
  hosts->beat(std::move(games));
  hostsBeat_->expires_after(beatEvery);
  hostsBeat_->async_wait([this](const boost::system::error_code& error) {
    // A cancelled wait, as when the timer is destroyed, ends the chain without touching this
    // object.
    if (!error) beatHosts();
  });
}

void SharedState::startGame(const std::string& name, const std::string& address,
                            std::function<void(std::shared_ptr<Game>, const std::string&)> then) {
  // Without other hosts no lock is needed, and a game already running or starting here needs no
  // second claim.
  if (!hosts || runningGame(name) || starting_.count(name))
    return gameFor(name, address, std::move(then));
  LiveGame claimed;
  claimed.player = name;
  claimed.started = unixNow();
  claimed.address = tokenDigest(address);
  hosts->claim(claimed, [this, name, address, then](const Hosts::Claim& claim) {
    // A claim that was not taken leaves either an error, which is passed on, or a holder. A holder
    // without a URL gets the advice to reload; otherwise "play" is joined straight onto the URL,
    // which must therefore end in a slash.
    std::string refusal = claim.error;
    if (!claim.taken && refusal.empty())
      refusal = claim.holderUrl.empty()
                    ? "Your game is starting on another host; reload in a moment."
                    : "Your game runs on another host: " + claim.holderUrl + "play";
    if (!claim.taken) {
      // Goes by claim.error, since refusal has been filled in by now in either case.
      logEvent("game refused",
               {{"name", name},
                {"reason", claim.error.empty() ? "runs on another host" : "database away"}});
      return then(nullptr, refusal);
    }
    gameFor(name, address,
            [this, name, then](std::shared_ptr<Game> game, const std::string& error) {
              // A game that did not start lets go of the lock it took.
              if (!game) hosts->release(name);
              then(std::move(game), error);
            });
  });
}

std::shared_ptr<const std::string> SharedState::noGameHereMessage(const std::string& name) const {
  const auto elsewhere = hosts ? hosts->otherGame(name) : std::nullopt;
  // Without a public URL there is nowhere to send the watcher, so the game is reported as ended.
  if (!elsewhere || elsewhere->publicUrl.empty()) return endedMessage(-1);
  return errorMessage("This game runs on " + elsewhere->host + ": watch it at " +
                      elsewhere->publicUrl + "watch/" + name);
}

void addOtherHostsGames(const Hosts& hosts, const std::string& host, std::vector<LobbyRow>& rows) {
  // Done before the others' games are added, so that those keep their own host's name.
  for (auto& row : rows) row.host = host;
  const std::int64_t now = unixNow();
  for (const auto& game : hosts.others()) {
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const LobbyRow& row) { return row.name == game.player; }))
      continue;  // its lock came here a moment ago
    // Clocks differ between hosts: an idleSince of 1003 read here at 1000 would give -3, so it is
    // raised to 0.
    rows.push_back({game.player, std::max<std::int64_t>(0, now - game.idleSince), game.watchers,
                    game.character, game.level, game.zone, game.host});
  }
  std::sort(rows.begin(), rows.end(),
            [](const LobbyRow& a, const LobbyRow& b) { return a.name < b.name; });
}
