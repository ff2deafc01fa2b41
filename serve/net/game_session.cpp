// One running game. Its output is read as fast as it comes and shared by the
// player and every watcher without copies; nobody's connection slows it.
#include <signal.h>
#include <sys/ioctl.h>

#include <boost/asio/write.hpp>
#include <charconv>

#include "serve/net/net.h"

namespace {

// The game writes a screen at most at once; 200 games keep 3 MiB of these.
constexpr std::size_t readSize = 16 * 1024;
// Keys not yet taken by the game; a paste beyond this is dropped.
constexpr std::size_t pendingInputLimit = 64 * 1024;
// 256ull << 20 is 268,435,456 bytes (256 MiB), the limit given to the recording on both ways of
// opening it, in start and in recordInto.
constexpr std::uint64_t recordingLimit = 256ull << 20;
// Output kept while the recording's id is on its way from the store.
constexpr std::size_t unrecordedLimit = 1 << 20;
// After the game exits, its last output may still be on the way.
constexpr auto drainTime = std::chrono::seconds(1);
// A game that does not end after the hang-up is killed.
constexpr auto hangUpTime = std::chrono::seconds(10);
// The game's own screen; a larger terminal is told this size, so watchers
// and the recording see what the player sees.
constexpr int fullColumns = 80;
constexpr int fullRows = 25;

// A size the page asks for, held between 1 and `largest`. A field that is missing, not a number,
// too big for an int or below 1 gives `largest`: with 80, "60" gives 60, "120" gives 80, and so do
// "0" and "60x".
int sizeField(std::string_view size, std::string_view field, int largest) {
  const std::string text = formField(size, field).value_or("");
  int value = 0;
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // has to be compared as well as the code.
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc() || end != text.data() + text.size() || value < 1) return largest;
  return std::min(value, largest);
}

// The kernel signals the new size to the program on the terminal. Callers pass 1 to 80 columns and
// 1 to 25 rows, so the casts lose nothing.
void setTerminalSize(int pty, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(pty, TIOCSWINSZ, &size);
}

// A page closed this soon after the game started, before any key, was not
// played: its place is given back in a moment (long enough for a reload to
// come back to it) rather than after the grace period.
constexpr auto earlyCloseTime = std::chrono::seconds(10);
constexpr auto earlyGrace = std::chrono::seconds(2);

}  // namespace

// Fields that are not known are left out rather than sent empty: a recording id of 0 means none
// was given yet, and a missing fate drops its three fields together.
std::shared_ptr<const std::string> endedMessage(int status, const std::optional<GameFate>& fate,
                                                std::int64_t recordingId) {
  std::string message = "{\"type\":\"ended\",\"status\":" + std::to_string(status);
  if (recordingId > 0) message.append(",\"recording\":").append(std::to_string(recordingId));
  if (fate) {
    message.append(",\"fate\":\"").append(gameEndName(fate->ending)).append("\"");
    message.append(",\"epitaph\":").append(quotedText(fate->epitaph, true));
    message.append(",\"saveLost\":").append(fate->saveLost ? "true" : "false");
  }
  return std::make_shared<const std::string>(message + "}");
}

std::shared_ptr<const std::string> watchersMessage(std::size_t count) {
  return std::make_shared<const std::string>(
      "{\"type\":\"watchers\",\"count\":" + std::to_string(count) + "}");
}

std::shared_ptr<const std::string> errorMessage(std::string_view text) {
  return std::make_shared<const std::string>(
      "{\"type\":\"error\",\"text\":" + quotedText(text, true) + "}");
}

// Takes over the terminal's descriptor. Reading cannot begin here, because shared_from_this needs
// the shared_ptr that exists only after construction; start must follow.
Game::Game(SharedState& state, std::string name, std::string address, GameProcess process,
           std::int64_t recordingId)
    : state_(state),
      name_(std::move(name)),
      address_(std::move(address)),
      pid_(process.pid),
      gamePid_(process.gamePid),
      recordingId_(recordingId),
      pty_(state.io, process.master),
      graceTimer_(state.io),
      endTimer_(state.io),
      readBuffer_(readSize, '\0'),
      started_(std::chrono::steady_clock::now()),
      lastInput_(started_) {}

// An empty path means the recording's id is still to come: output is then held in unrecorded_
// until recordInto or playUnrecorded settles it.
void Game::start(const std::filesystem::path& recordingFile) {
  std::string error;
  recordingPending_ = recordingFile.empty();
  if (!recordingFile.empty() && !recording_.open(recordingFile, recordingLimit, error))
    logEvent("recording refused", {{"name", name_}, {"reason", error}});
  readOutput();
}

// Comes from the store, at any time up to after the game's end. If playUnrecorded has already
// given up waiting, the flag is down and the late id is ignored.
void Game::recordInto(std::int64_t id, const std::filesystem::path& file) {
  if (!recordingPending_) return;
  recordingPending_ = false;
  recordingId_ = id;
  std::string error;
  if (!recording_.open(file, recordingLimit, error))
    logEvent("recording refused", {{"name", name_}, {"reason", error}});
  // Held chunks carry the time they arrived, so the recording keeps the game's real pace from its
  // first byte. This must come before any later chunk is written.
  for (const auto& [when, chunk] : unrecorded_) recording_.write(when, *chunk);
  unrecorded_.clear();
  // The game ended while the id was awaited, so finish closed a recording that was not yet open;
  // the closing and the report are made up here.
  if (!finished_) return;
  recording_.close();
  state_.recordingEnded(*this, exitStatus_.value_or(-1));
}

void Game::playUnrecorded(const std::string& reason) {
  if (!recordingPending_) return;
  recordingPending_ = false;
  unrecorded_.clear();
  logEvent("recording refused", {{"name", name_}, {"reason", reason}});
}

void Game::rememberSavedCharacter(std::string character, int level, std::string zone) {
  character_ = std::move(character);
  level_ = level;
  zone_ = std::move(zone);
}

// Zone and level are read off the screen when they can be seen there; otherwise the last known
// values stay. A game that got no key yet counts its idle time from its start, since lastInput_
// begins as started_.
LobbyRow Game::lobbyRow(std::chrono::steady_clock::time_point now) {
  if (auto zone = zoneOnScreen(screen_)) {
    zone_ = std::move(*zone);
    // A character on the map that was never saved is new, at level 1.
    if (level_ == 0) level_ = 1;
  }
  if (auto level = levelOnScreen(screen_)) level_ = *level;
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - lastInput_);
  LobbyRow row{name_, idle.count(), static_cast<int>(watchers_.size()), character_, level_, zone_};
  row.terminal = chat_.playerInTerminal();
  return row;
}

// One read is pending at a time, and the next is asked for after onOutput has copied the bytes,
// since both use readBuffer_. The captured pointer keeps the game alive meanwhile. An error, such
// as the game's side of the terminal closing, counts as the end of output.
void Game::readOutput() {
  pty_.async_read_some(
      asio::buffer(readBuffer_),
      [self = shared_from_this()](const boost::system::error_code& error, std::size_t length) {
        if (error) {
          self->outputEnded_ = true;
          self->finishIfDone();
          return;
        }
        self->onOutput(length);
        self->readOutput();
      });
}

// The bytes are copied once, and that one string is shared by the held recording and all viewers.
// The screen is fed in the same step as the sending, so a viewer joining later gets a repaint that
// already includes this chunk.
void Game::onOutput(std::size_t length) {
  auto chunk = std::make_shared<const std::string>(readBuffer_.data(), length);
  screen_.feed(*chunk);
  // A recording that fails is logged once; the game plays on without it.
  if (recordingPending_) {
    // The new chunk is counted before the test: 64 full reads of 16,384 bytes make exactly
    // 1,048,576 and are kept, and one byte more gives up the recording and frees what was held.
    if ((unrecordedBytes_ += chunk->size()) > unrecordedLimit)
      playUnrecorded("the database gave no id in time");
    else
      unrecorded_.emplace_back(std::chrono::system_clock::now(), chunk);
  } else if (recording_.recording() &&
             !recording_.write(std::chrono::system_clock::now(), *chunk)) {
    logEvent("recording stopped", {{"name", name_}, {"reason", recording_.stopReason()}});
  }
  if (auto player = player_.lock()) player->send(chunk, false);
  for (const auto& watcher : liveViewers(watchers_)) watcher->send(chunk, false);
}

// Returns owning pointers in a list of their own, so a viewer that leaves while being sent to
// cannot upset the caller's loop over the map. Expired entries are skipped, not erased.
std::vector<std::shared_ptr<Viewer>> liveViewers(const ViewerRefs& viewers) {
  std::vector<std::shared_ptr<Viewer>> live;
  live.reserve(viewers.size());
  for (const auto& [key, viewer] : viewers)
    if (auto each = viewer.lock()) live.push_back(std::move(each));
  return live;
}

void Game::attachPlayer(const std::shared_ptr<Viewer>& player) {
  if (finished_) {
    player->finish(endedMessage(exitStatus_.value_or(-1), fate_, recordingId_));
    return;
  }
  auto previous = player_.lock();
  // The same viewer attaching twice must not be finished. A replaced one may still call
  // detachPlayer later; its key no longer matches by then, so no grace period starts.
  if (previous && previous != player)
    previous->finish(errorMessage("This game was opened in another window."));
  player_ = player;
  playerKey_ = player.get();
  graceTimer_.cancel();
  setTerminalSize(pty_.native_handle(), fullColumns, fullRows);
  // The repaint goes before any later output, which only makes sense on top of the current screen.
  // Terminal bytes are sent with false, JSON messages with true.
  player->send(std::make_shared<const std::string>(screen_.repaint()), false);
  player->send(watchersMessage(watchers_.size()), true);
}

void Game::detachPlayer(const Viewer* player) {
  if (playerKey_ != player) return;
  player_.reset();
  playerKey_ = nullptr;
  if (finished_ || abandoned_) return;
  // With no key pressed, a page closed 6 seconds after the start gives a 2-second grace; closed
  // after 12 seconds, or after any key, it gives the configured one.
  const bool early = !keyPressed_ && std::chrono::steady_clock::now() - started_ < earlyCloseTime;
  startGraceTimer(early);
}

void Game::startGraceTimer(bool early) {
  graceTimer_.expires_after(early ? std::chrono::seconds(earlyGrace)
                                  : std::chrono::seconds(state_.options.graceSeconds));
  graceTimer_.async_wait(
      [self = shared_from_this(), early](const boost::system::error_code& error) {
        // Cancelling cannot stop a handler that is already queued, so a player who came back is
        // looked for here as well.
        if (error || self->playerKey_ || self->finished_) return;
        if (early)
          logEvent("game given back",
                   {{"name", self->name_}, {"reason", "page closed before any key"}});
        else
          logEvent("grace over", {{"name", self->name_}});
        self->hangUp(HangUp::graceOver);
      });
}

void Game::addWatcher(const std::shared_ptr<Viewer>& watcher) {
  if (finished_) {
    watcher->finish(endedMessage(-1));
    return;
  }
  // Checked before the upgrade too; this catches watchers that were still
  // shaking hands then.
  if (watchers_.size() >= static_cast<std::size_t>(state_.options.watchersPerGame)) {
    watcher->finish(errorMessage("This game has as many watchers as it takes."));
    return;
  }
  // Entered before the count is told, so the newcomer is counted and gets the message too, after
  // its repaint.
  watchers_[watcher.get()] = watcher;
  watcher->send(std::make_shared<const std::string>(screen_.repaint()), false);
  tellWatcherCount();
}

// erase gives 0 for a watcher that was turned away or already cleared by finish, and then no count
// is sent.
void Game::removeWatcher(const Viewer* watcher) {
  if (watchers_.erase(watcher) && !abandoned_) tellWatcherCount();
}

void Game::tellWatcherCount() {
  const auto message = watchersMessage(watchers_.size());
  if (auto player = player_.lock()) player->send(message, true);
  for (const auto& watcher : liveViewers(watchers_)) watcher->send(message, true);
  state_.lobbyFeed.changed();
}

void Game::input(std::string_view keys) {
  if (finished_) return;
  lastInput_ = std::chrono::steady_clock::now();
  keyPressed_ = true;
  // Keys are taken whole or not at all: with 60,000 bytes waiting, a paste of 6,000 passes 65,536
  // and is dropped, while the 60,000 stay. It still counts as activity. Bytes already in flight
  // are not counted.
  if (pendingInput_.size() + keys.size() > pendingInputLimit) {
    logEvent("input dropped", {{"name", name_}, {"reason", "the game is not reading its keys"}});
    return;
  }
  pendingInput_.append(keys);
  // A write under way picks up the new keys itself when it completes; a second one beside it could
  // mix up their order.
  if (inputInFlight_.empty()) writeInput();
}

void Game::resize(std::string_view size) {
  if (finished_) return;
  setTerminalSize(pty_.native_handle(), sizeField(size, "columns", fullColumns),
                  sizeField(size, "rows", fullRows));
}

void Game::writeInput() {
  if (pendingInput_.empty() || finished_) return;
  // The bytes being written must not move until the write is done, so new keys gather in the other
  // string. inputInFlight_ is empty here, which leaves pendingInput_ empty after the swap.
  inputInFlight_.swap(pendingInput_);
  asio::async_write(
      pty_, asio::buffer(inputInFlight_),
      [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
        self->inputInFlight_.clear();
        if (!error) self->writeInput();
      });
}

// Asks the game to end and keeps the reason for gameFate. endTimer_ is shared with reaped, whose
// new deadline cancels the pending kill.
void Game::hangUp(HangUp why) {
  if (finished_ || exitStatus_) return;
  hangUp_ = why;
  signalGame(gamePid_, SIGHUP);
  endTimer_.expires_after(hangUpTime);
  endTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error && !self->exitStatus_) self->kill();
  });
}

void Game::kill() {
  // Once the process is reaped its pid may belong to another one, so the signal is sent only
  // before that.
  if (!exitStatus_) ::kill(gamePid_, SIGKILL);
}

// The exit and the end of output come in either order, and finish needs both. If output is still
// open, drainTime stands in for its end, for instance when a child of the game keeps the terminal
// open.
void Game::reaped(int waitStatus) {
  exitStatus_ = waitStatusExit(waitStatus);
  if (outputEnded_) {
    finishIfDone();
    return;
  }
  endTimer_.expires_after(drainTime);
  endTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (error) return;
    self->outputEnded_ = true;
    self->finishIfDone();
  });
}

void Game::finishIfDone() {
  if (!finished_ && exitStatus_ && outputEnded_) finish();
}

void Game::finish() {
  // Keeps the game alive to the end of this method, even if gameEnded lets go of the last other
  // reference.
  auto self = shared_from_this();
  // Set before viewers are told, so that a player detaching in response starts no grace timer and
  // late keys are ignored.
  finished_ = true;
  graceTimer_.cancel();
  endTimer_.cancel();
  boost::system::error_code ignored;
  pty_.close(ignored);
  recording_.close();
  // Read from the final screen, so it has to wait until the last output was fed; finishIfDone has
  // made sure that the exit status is set.
  fate_ = gameFate(screen_, *exitStatus_, hangUp_);
  const auto message = endedMessage(*exitStatus_, fate_, recordingId_);
  if (auto player = player_.lock()) player->finish(message);
  for (const auto& watcher : liveViewers(watchers_)) watcher->finish(message);
  player_.reset();
  playerKey_ = nullptr;
  watchers_.clear();
  chat_.close();
  state_.gameEnded(*this, *exitStatus_);
}
