// This host among the others. Its state lives on the io thread; each step
// on the database runs as a job on the link's thread and posts its answer
// back. After the database comes back, nothing new starts until the locks of
// the running games are taken back and the saves kept meanwhile are stored.
#include "serve/hosts/hosts.h"

#include <libpq-fe.h>

#include "serve/core/core.h"

namespace {

constexpr const char* awayText = "The database is unavailable; try again in a moment.";

// What the lobby shows of a row, apart from the idle time.
bool sameShape(const LiveGame& a, const LiveGame& b) {
  return a.character == b.character && a.level == b.level && a.zone == b.zone &&
         a.watchers == b.watchers;
}

}  // namespace

Hosts::Hosts(Setup setup, Post post, Hooks hooks)
    : setup_(std::move(setup)), post_(std::move(post)), hooks_(std::move(hooks)) {
  link_ = std::make_unique<HostLink>(
      setup_.conninfo,
      HostLink::Handlers{[this](pg_conn* connection) { return connected(connection); },
                         [this](pg_conn* connection, const std::string& channel,
                                const std::set<std::string>& payloads) {
                           notified(connection, channel, payloads);
                         },
                         [this] { lost(); }});
}

Hosts::~Hosts() { link_.reset(); }

std::filesystem::path Hosts::folderOf(const std::string& player) const {
  return setup_.playersFolder / player;
}

// On the link's thread.
bool Hosts::connected(pg_conn* connection) {
  std::string error;
  if (!setUpHost(connection, setup_.host, setup_.publicUrl, error)) {
    logEvent("database refused", {{"reason", error}});
    return false;
  }
  notifyHosts(connection, gamesChannel, setup_.host);
  reload(connection);
  post_([this] { retake(); });
  return true;
}

// On the link's thread.
void Hosts::lost() {
  post_([this] {
    up_ = false;
    others_.clear();
    if (hooks_.othersChanged) hooks_.othersChanged();
  });
}

// On the link's thread.
void Hosts::notified(pg_conn* connection, const std::string& channel,
                     const std::set<std::string>& payloads) {
  if (channel == gamesChannel) reload(connection);
  if (channel != scoresChannel) return;
  const std::string ownPrefix = setup_.host + " ";
  for (const auto& payload : payloads) {
    const std::size_t space = payload.find(' ');
    if (space == std::string::npos || payload.starts_with(ownPrefix)) continue;
    const std::string player = payload.substr(space + 1);
    if (fetchNewerSave(connection, player, folderOf(player)))
      post_([this, player] {
        if (hooks_.savesChanged) hooks_.savesChanged(player);
      });
  }
}

// The saves of this host's folders and the database made the same both
// ways, the newer winning: what other hosts stored while this one was away
// (or before it first came) comes into its players' folders, so its score
// table ranks every host's characters; what ended here while the database
// was away, even before a restart of this host, goes into the database.
void Hosts::syncSaves() {
  link_->run([this, held = held_](pg_conn* connection) {
    const auto saves = storedSaves(connection);
    if (!saves) return;
    std::map<std::string, std::int64_t> storedAt;
    std::vector<std::string> fetched;
    for (const auto& [player, save] : *saves) {
      storedAt[player] = save.savedAt;
      const auto local = readSaveFile(folderOf(player));
      if (held.contains(player) || (local && local->savedAt >= save.savedAt)) continue;
      std::string error;
      if (writeSaveFile(folderOf(player), save, error))
        fetched.push_back(player);
      else
        logEvent("save not fetched", {{"name", player}, {"reason", error}});
    }
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(setup_.playersFolder, code)) {
      const std::string player = entry.path().filename().string();
      const auto local = held.contains(player) ? std::nullopt : readSaveFile(entry.path());
      const auto known = storedAt.find(player);
      if (!local || (known != storedAt.end() && known->second >= local->savedAt)) continue;
      if (storeSave(connection, player, *local, setup_.host).value_or(false))
        notifyHosts(connection, scoresChannel, setup_.host + " " + player);
    }
    post_([this, fetched] {
      for (const auto& player : fetched)
        if (hooks_.savesChanged) hooks_.savesChanged(player);
    });
  });
}

// On the link's thread.
void Hosts::reload(pg_conn* connection) {
  auto games = liveGames(connection);
  if (!games) return;
  std::erase_if(*games, [this](const LiveGame& game) { return game.host == setup_.host; });
  post_([this, games = std::move(*games)]() mutable {
    others_ = std::move(games);
    if (hooks_.othersChanged) hooks_.othersChanged();
  });
}

void Hosts::retake() {
  std::vector<LiveGame> running;
  for (const auto& player : held_)
    if (auto sent = sent_.find(player); sent != sent_.end()) running.push_back(sent->second);
  const std::set<std::string> unstored = unstored_;
  link_->run([this, running, unstored](pg_conn* connection) {
    std::vector<std::string> lostLocks;
    for (const auto& game : running) {
      const auto taken = takePlayerLock(connection, game.player);
      if (!taken) return;  // away again: the next connect tries anew
      if (*taken && putLiveGame(connection, game)) continue;
      lostLocks.push_back(game.player);
    }
    const auto stored = storeKept(connection, unstored);
    if (!stored) return;
    notifyHosts(connection, gamesChannel, setup_.host);
    post_([this, lostLocks, stored = *stored] {
      for (const auto& player : stored) unstored_.erase(player);
      for (const auto& player : lostLocks) {
        held_.erase(player);
        sent_.erase(player);
        logEvent("game lock lost", {{"name", player}});
        if (hooks_.lockLost) hooks_.lockLost(player);
      }
      up_ = true;
      syncSaves();
      logEvent("database ready", {{"host", setup_.host},
                                  {"games", std::to_string(held_.size())},
                                  {"saves stored", std::to_string(stored.size())}});
    });
  });
}

// On the link's thread: the saves kept in the folders stored, each only if
// newer; the players whose saves went in, or nothing when the database
// could not answer.
std::optional<std::vector<std::string>> Hosts::storeKept(pg_conn* connection,
                                                         const std::set<std::string>& players) {
  std::vector<std::string> stored;
  for (const auto& player : players) {
    const auto save = readSaveFile(folderOf(player));
    if (save && !storeSave(connection, player, *save, setup_.host)) return std::nullopt;
    stored.push_back(player);
    notifyHosts(connection, scoresChannel, setup_.host + " " + player);
  }
  return stored;
}

void Hosts::claim(LiveGame game, std::function<void(Claim)> done) {
  if (!up_) return done({false, "", awayText});
  if (held_.contains(game.player)) return done({true, "", ""});
  // A second claim while the first is on its way shares its answer, so the
  // lock is taken once however many pages ask.
  auto& waiting = claiming_[game.player];
  waiting.push_back(std::move(done));
  if (waiting.size() > 1) return;
  game.host = setup_.host;
  if (game.idleSince == 0) game.idleSince = unixNow();
  link_->run([this, game](pg_conn* connection) {
    const auto answer = [this, &game](Claim claim) {
      post_(
          [this, player = game.player, claim = std::move(claim)] { answerClaims(player, claim); });
    };
    const auto taken = takePlayerLock(connection, game.player);
    if (!taken) return answer({false, "", awayText});
    if (!*taken) return answer({false, holderUrl(connection, game.player), ""});
    const auto stored = storedSave(connection, game.player);
    if (!stored || !putLiveGame(connection, game)) {
      dropPlayerLock(connection, game.player);
      return answer({false, "", awayText});
    }
    notifyHosts(connection, gamesChannel, setup_.host);
    const auto local = readSaveFile(folderOf(game.player));
    std::string error;
    if (*stored && (!local || local->savedAt < (*stored)->savedAt) &&
        !writeSaveFile(folderOf(game.player), **stored, error))
      logEvent("save not fetched", {{"name", game.player}, {"reason", error}});
    post_([this, game] {
      held_.insert(game.player);
      sent_[game.player] = game;
      answerClaims(game.player, {true, "", ""});
    });
  });
}

void Hosts::answerClaims(const std::string& player, const Claim& claim) {
  auto waiting = std::move(claiming_[player]);
  claiming_.erase(player);
  for (auto& done : waiting) done(claim);
}

void Hosts::release(const std::string& player) {
  const bool held = held_.erase(player) > 0;
  sent_.erase(player);
  if (!up_) {
    unstored_.insert(player);
    logEvent("save kept in the folder", {{"name", player}, {"reason", "database away"}});
    return;
  }
  link_->run([this, player, held](pg_conn* connection) {
    const auto save = readSaveFile(folderOf(player));
    const auto stored = save ? storeSave(connection, player, *save, setup_.host) : false;
    if (!stored)
      post_([this, player] {
        unstored_.insert(player);
        logEvent("save kept in the folder", {{"name", player}, {"reason", "database away"}});
      });
    // The save first: whoever takes the lock next finds it. A save that could
    // not be stored is tried again with the heartbeat, and the player is let
    // go all the same.
    if (held) {
      removeLiveGame(connection, setup_.host, player);
      dropPlayerLock(connection, player);
    }
    notifyHosts(connection, gamesChannel, setup_.host);
    if (stored && *stored) notifyHosts(connection, scoresChannel, setup_.host + " " + player);
  });
}

void Hosts::whereIs(const std::string& player,
                    std::function<void(std::optional<std::string>)> done) {
  if (!up_) return done(std::nullopt);
  link_->run([this, player, done = std::move(done)](pg_conn* connection) {
    std::optional<std::string> url;
    const auto taken = takePlayerLock(connection, player);
    if (taken && *taken) {
      dropPlayerLock(connection, player);
      url = "";
    } else if (taken) {
      url = holderUrl(connection, player);
    }
    post_([done, url] { done(url); });
  });
}

void Hosts::recordingUrl(const std::string& player, std::int64_t id,
                         std::function<void(std::string)> done) {
  if (!up_) return done("");
  link_->run([this, player, id, done = std::move(done)](pg_conn* connection) {
    const auto place = recordingPlace(connection, player, id);
    std::string url = place && place->second != setup_.host ? place->first : "";
    post_([done, url = std::move(url)] { done(url); });
  });
}

void Hosts::beat(std::vector<LiveGame> games) {
  if (!up_) return;
  const std::int64_t now = unixNow();
  std::vector<LiveGame> changed;
  for (auto& game : games) {
    const auto sent = sent_.find(game.player);
    if (sent == sent_.end()) continue;  // not claimed here, or not yet
    game.host = setup_.host;
    game.started = sent->second.started;
    if (sameShape(game, sent->second) &&
        std::abs(game.idleSince - sent->second.idleSince) < heartbeatSeconds)
      continue;
    sent->second = game;
    changed.push_back(game);
  }
  const bool due = now - lastBeat_ >= heartbeatSeconds;
  if (changed.empty() && !due) return;
  if (due) lastBeat_ = now;
  const std::set<std::string> unstored = due ? unstored_ : std::set<std::string>();
  link_->run([this, changed, due, unstored](pg_conn* connection) {
    for (const auto& game : changed) updateLiveGame(connection, game);
    if (due) beatHost(connection, setup_.host);
    if (const auto stored = unstored.empty() ? std::nullopt : storeKept(connection, unstored))
      post_([this, stored = *stored] {
        for (const auto& player : stored) unstored_.erase(player);
      });
    if (!changed.empty()) notifyHosts(connection, gamesChannel, setup_.host);
    // Also drops the games of hosts that stopped beating.
    if (due) reload(connection);
  });
}

std::optional<LiveGame> Hosts::otherGame(const std::string& player) const {
  for (const auto& game : others_)
    if (game.player == player) return game;
  return std::nullopt;
}
