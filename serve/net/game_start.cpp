// Starting a game without holding up the io thread: the player's folder is
// made ready on the file pool, and bubblewrap's report of the game's pid is
// read on the io_context as it comes. Until then the game holds its place
// under the caps, and whoever asks for it again waits for the same start.
#include <signal.h>
#include <unistd.h>

#include <boost/asio/read.hpp>

#include "player/player_folder.h"
#include "serve/net/net.h"

namespace fs = std::filesystem;

namespace {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
// Bubblewrap's report is one short line of JSON.
constexpr std::size_t reportLimit = 4096;

// The info pipe read to its end, or given up on after sandboxStartTime;
// `then` gets the game's pid, or -1.
class SandboxReport : public std::enable_shared_from_this<SandboxReport> {
 public:
  SandboxReport(asio::io_context& io, int pipe) : pipe_(io, pipe), deadline_(io) {}

  void read(std::function<void(pid_t)> then) {
    deadline_.expires_after(sandboxStartTime);
    deadline_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      boost::system::error_code ignored;
      if (!error) self->pipe_.cancel(ignored);
    });
    asio::async_read(pipe_, asio::dynamic_buffer(text_, reportLimit),
                     [self = shared_from_this(), then = std::move(then)](
                         const boost::system::error_code& error, std::size_t) {
                       self->deadline_.cancel();
                       const bool whole = !error || error == asio::error::eof;
                       then(whole ? reportedGamePid(self->text_) : -1);
                     });
  }

 private:
  asio::posix::stream_descriptor pipe_;
  asio::steady_timer deadline_;
  std::string text_;
};

}  // namespace

void SharedState::gameFor(const std::string& name, const std::string& address, GameStarted then) {
  if (auto running = runningGame(name)) return then(running, {});
  if (const auto starting = starting_.find(name); starting != starting_.end())
    return starting->second.waiting.push_back(std::move(then));
  if (stopping) return then(nullptr, "The server is shutting down.");
  if (full()) {
    logEvent("game refused", {{"name", name}, {"reason", "player cap"}});
    return then(nullptr, "All " + std::to_string(options.maxPlayers) +
                             " places are taken; try again later.");
  }
  if (addressFull(address)) {
    logEvent("game refused",
             {{"name", name}, {"address", address}, {"reason", "games per address"}});
    return then(nullptr, "Your address has as many games running as it may; end one first.");
  }
  starting_[name] = {address, {std::move(then)}};
  asio::post(files_, [this, name, folder = playerFolder(name)] {
    std::string reason;
    std::error_code ignored;
    fs::create_directories(options.home / "recordings" / name, ignored);
    const bool ready = preparePlayerFolder(folder, options.data, reason);
    backOnIo([this, name, ready, reason] {
      if (!ready) return startRefused(name, reason, "Your folder could not be prepared.");
      spawnGame(name);
    });
  });
}

void SharedState::spawnGame(const std::string& name) {
  std::string reason;
  auto spawned = spawnGameProcess(options.game, playerFolder(name), screenRows, screenColumns,
                                  sandbox ? &*sandbox : nullptr, reason);
  if (!spawned) return startRefused(name, reason, "The game could not be started.");
  if (spawned->infoRead < 0) return gameSpawned(name, spawned->process);
  auto report = std::make_shared<SandboxReport>(io, spawned->infoRead);
  report->read([this, alive = std::weak_ptr<const int>(alive_), name,
                process = spawned->process](pid_t gamePid) mutable {
    if (!alive.lock()) {
      ::kill(process.pid, SIGKILL);
      ::close(process.master);
      return;
    }
    if (gamePid > 0) {
      process.gamePid = gamePid;
      return gameSpawned(name, process);
    }
    // Bubblewrap's last words take a moment to reach its terminal.
    asio::post(files_, [this, name, process] {
      const std::string failure = abandonSandboxStart(process);
      backOnIo(
          [this, name, failure] { startRefused(name, failure, "The game could not be started."); });
    });
  });
}

void SharedState::gameSpawned(const std::string& name, GameProcess process) {
  if (stopping) {
    ::kill(process.pid, SIGKILL);
    ::close(process.master);
    return startRefused(name, "the server is stopping", "The server is shutting down.");
  }
  auto starting = starting_.extract(name);
  // The game starts at once; its recording follows when the store gives its id.
  auto game = std::make_shared<Game>(*this, name, starting.mapped().address, process, 0);
  games_[name] = game;
  game->start({});
  if (auto early = reapedEarly_.extract(process.pid)) game->reaped(early.mapped());
  if (starting_.empty()) reapedEarly_.clear();
  storage.run([name, started = unixNow(), host = options.hostName](
                  Store& store) { return store.startRecording(name, started, host); },
              [this, game](std::optional<std::int64_t> id, const std::string& failure) {
                if (!id) return game->playUnrecorded(failure);
                game->recordInto(*id, recordingFile(game->name(), *id));
              });
  rememberSavedCharacter(*game);
  fillLeaders(name);
  lobbyFeed.changed();
  logEvent("game started", {{"name", name}, {"pid", std::to_string(process.pid)}});
  for (const auto& then : starting.mapped().waiting) then(game, {});
}

void SharedState::startRefused(const std::string& name, const std::string& reason,
                               const std::string& told) {
  logEvent("game refused", {{"name", name}, {"reason", reason}});
  auto starting = starting_.extract(name);
  if (!starting.empty())
    for (const auto& then : starting.mapped().waiting) then(nullptr, told);
  if (starting_.empty()) reapedEarly_.clear();
  tellIfAllEnded();
}
