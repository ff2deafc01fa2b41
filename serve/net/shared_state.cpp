#include <sys/wait.h>

#include <boost/asio/post.hpp>

#include "serve/net/net.h"

namespace fs = std::filesystem;

namespace {

// Connections to the store: SQLite takes one writer at a time; PostgreSQL
// answers several calls at once.
constexpr int sqliteConnections = 2;
constexpr int postgresConnections = 4;

}  // namespace

SharedState::SharedState(asio::io_context& context, ServerOptions serverOptions)
    : io(context), options(std::move(serverOptions)) {}

// Connections still open when the io_context goes hold their games beyond
// this registry.
SharedState::~SharedState() {
  for (const auto& [name, game] : games_) game->abandon();
}

bool SharedState::open(std::string& error) {
  std::error_code code;
  for (const char* folder : {"players", "recordings"}) {
    fs::create_directories(options.home / folder, code);
    if (code) {
      error = (options.home / folder).string() + ": " + code.message();
      return false;
    }
  }
  if (!fitConnections(error)) return false;
  staticFiles.load(options.web);
  const std::string where = databaseOf(options);
  auto first = storeMaker(where)(error);
  if (!first) return false;
  try {
    if (const int repaired =
            repairRecordings(*first, options.hostName, options.home / "recordings"))
      logEvent("recordings repaired", {{"count", std::to_string(repaired)}});
    gatherScores(first->accountNames(), first->playerHistories());
  } catch (const StorageError& failure) {
    error = failure.what();
    return false;
  }
  const int storeConnections = isPostgresUrl(where) ? postgresConnections : sqliteConnections;
  storage.start(std::move(first), storeMaker(where), storeConnections,
                [this](std::function<void()> answer) { asio::post(io, std::move(answer)); });
  if (isPostgresUrl(options.database)) openHosts();
  return true;
}

fs::path SharedState::playerFolder(const std::string& name) const {
  return options.home / "players" / name;
}

// Recording 12 of ann is recordings/ann/12.ttyrec below home. The name becomes a folder as it is,
// so it must have passed nameProblem.
fs::path SharedState::recordingFile(const std::string& name, std::int64_t id) const {
  return options.home / "recordings" / name / (std::to_string(id) + ".ttyrec");
}

std::shared_ptr<Game> SharedState::runningGame(const std::string& name) const {
  const auto found = games_.find(name);
  return found == games_.end() ? nullptr : found->second;
}

// Games still starting hold their places.
bool SharedState::full() const {
  return games_.size() + starting_.size() >= static_cast<std::size_t>(options.maxPlayers);
}

// Among several hosts, the others' games from the address, as their registry
// rows last told (a game whose lock came here is counted once).
std::ptrdiff_t SharedState::gamesElsewhere(const std::string& address) const {
  if (!hosts) return 0;
  const std::string digest = tokenDigest(address);
  return std::count_if(hosts->others().begin(), hosts->others().end(), [&](const LiveGame& game) {
    return game.address == digest && !games_.contains(game.player);
  });
}

bool SharedState::addressFull(const std::string& address) const {
  const auto running = std::count_if(games_.begin(), games_.end(), [&](const auto& entry) {
    return entry.second->address() == address;
  });
  const auto starting = std::count_if(starting_.begin(), starting_.end(), [&](const auto& entry) {
    return entry.second.address == address;
  });
  return running + starting + gamesElsewhere(address) >= options.limits.gamesPerAddress;
}

void SharedState::gameEnded(const Game& game, int status) {
  const char* ending = game.fate() ? gameEndName(game.fate()->ending) : "unknown";
  const bool saveLost = game.fate() && game.fate()->saveLost;
  logEvent("game ended", {{"name", game.name()},
                          {"status", std::to_string(status)},
                          {"fate", ending},
                          {"save", saveLost ? "lost" : "ok"}});
  if (game.recordingId()) recordingEnded(game, status);
  keepScore(game);
  if (hosts) hosts->release(game.name());
  games_.erase(game.name());
  lobbyFeed.changed();
  tellIfAllEnded();
}

void SharedState::tellIfAllEnded() {
  if (!games_.empty() || !starting_.empty() || !whenAllEnded_) return;
  auto done = std::move(whenAllEnded_);
  whenAllEnded_ = nullptr;
  done();
}

// The lobby starts from the character as the score table last saw it saved.
void SharedState::rememberSavedCharacter(Game& game) const {
  const ScoreRow* saved = scores.find(game.name());
  if (saved && saved->hasCharacter)
    game.rememberSavedCharacter(saved->character, saved->level, saved->zone);
}

// Kept until it lands; if the server stops first, the index is mended from
// the file at the next start.
void SharedState::recordingEnded(const Game& game, int status) {
  const char* fate = game.fate() ? gameEndName(game.fate()->ending) : nullptr;
  storage.keep("recording " + std::to_string(game.recordingId()) + " ended",
               [id = game.recordingId(), ended = unixNow(), status,
                fate = std::string(fate ? fate : "")](Store& store) {
                 store.finishRecording(id, ended, status);
                 if (!fate.empty()) store.recordFate(id, fate);
               });
}

std::vector<LobbyRow> SharedState::lobby() const {
  const auto now = std::chrono::steady_clock::now();
  std::vector<LobbyRow> rows;
  for (const auto& [name, game] : games_) rows.push_back(game->lobbyRow(now));
  if (hosts) addOtherHostsGames(*hosts, options.hostName, rows);
  return rows;
}

void SharedState::reapChildren() {
  int status = 0;
  pid_t pid;
  while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
    std::shared_ptr<Game> ended;
    for (const auto& [name, game] : games_)
      if (game->pid() == pid) ended = game;
    // Reaping may end the game, which leaves the registry.
    if (ended)
      ended->reaped(status);
    else if (!starting_.empty())
      reapedEarly_[pid] = status;
  }
}

void SharedState::stopAll(std::chrono::steady_clock::duration deadline,
                          std::function<void()> done) {
  stopping = true;
  // A game still starting is ended as soon as it has.
  if (games_.empty() && starting_.empty()) {
    done();
    return;
  }
  whenAllEnded_ = std::move(done);
  for (const auto& [name, game] : games_) game->hangUp(HangUp::serverStopping);
  auto timer = std::make_shared<asio::steady_timer>(io, deadline);
  timer->async_wait([this, timer](const boost::system::error_code&) {
    for (const auto& [name, game] : games_) game->kill();
  });
}
