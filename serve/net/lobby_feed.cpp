// The live lobby feed. A game's changes are gathered for a moment and sent
// as one message; between changes a refresh keeps the idle times true. The
// feed is quiet when nobody listens.
#include "serve/net/net.h"

namespace {

// Changes that come together (a watcher and the game it joins) go as one.
constexpr auto gatherTime = std::chrono::milliseconds(50);
// Zones and levels are read from the screens this often.
constexpr auto lookTime = std::chrono::seconds(1);
// The idle times shown are at most this old.
constexpr auto refreshTime = std::chrono::seconds(5);

// The rows without their idle times: what a change is measured by.
std::string shapeOf(std::vector<LobbyRow> rows) {
  for (auto& row : rows) row.idleSeconds = 0;
  return lobbyJson(rows);
}

}  // namespace

LobbyFeed::LobbyFeed(SharedState& state) : state_(state), timer_(state.io) {}

void LobbyFeed::subscribe(const std::shared_ptr<Viewer>& viewer) {
  subscribers_[viewer.get()] = viewer;
  viewer->send(std::make_shared<const std::string>(lobbyJson(state_.lobby())), true);
  tickIn(lookTime);
}

void LobbyFeed::changed() {
  ++changes_;
  if (!subscribers_.empty()) tickIn(gatherTime);
}

// One timer serves every reason to look: an earlier one replaces a later one.
void LobbyFeed::tickIn(std::chrono::steady_clock::duration delay) {
  const auto when = std::chrono::steady_clock::now() + delay;
  if (armedFor_ && *armedFor_ <= when) return;
  armedFor_ = when;
  timer_.expires_at(when);
  timer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    armedFor_.reset();
    tick();
  });
}

void LobbyFeed::tick() {
  std::erase_if(subscribers_, [](const auto& each) { return each.second.expired(); });
  if (subscribers_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto rows = state_.lobby();
  std::string shape = shapeOf(rows);
  if (shape != lastShape_ || now - lastSent_ >= refreshTime) {
    const auto message = std::make_shared<const std::string>(lobbyJson(rows));
    for (const auto& subscriber : liveViewers(subscribers_)) subscriber->send(message, true);
    lastShape_ = std::move(shape);
    lastSent_ = now;
  }
  tickIn(lookTime);
}
