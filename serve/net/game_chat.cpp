// The chat beside one game: its player and its signed-in watchers. It lives
// in memory with the game and goes with it; the event log gets who spoke,
// never what was said.
#include <boost/json.hpp>

#include "serve/net/net.h"

namespace {

constexpr std::size_t longestMessage = 200;  // characters
// What a late joiner is shown of the chat so far.
constexpr std::size_t keptMessages = 50;

std::shared_ptr<const std::string> jsonMessage(boost::json::object message) {
  return std::make_shared<const std::string>(boost::json::serialize(message));
}

// Code points of valid UTF-8 (the socket refuses any other text frame).
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Control characters would reach other people's pages as they are; each is
// a space instead.
std::string plainLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

}  // namespace

GameChat::GameChat(std::string player) : player_(std::move(player)) {}

void GameChat::join(const std::shared_ptr<Viewer>& viewer, const std::string& member) {
  if (closed_) {
    viewer->finish(jsonMessage({{"type", "chat-ended"}}));
    return;
  }
  members_[viewer.get()] = viewer;
  viewer->send(jsonMessage({{"type", "chat-joined"},
                            {"player", player_},
                            {"playerInTerminal", playerInTerminal_},
                            {"you", member}}),
               true);
  for (const auto& line : lines_) viewer->send(line, true);
}

void GameChat::leave(const Viewer* viewer) { members_.erase(viewer); }

void GameChat::say(Viewer& from, const std::string& member, std::string_view text,
                   RateLimiter& limit) {
  const std::string line = plainLine(text);
  if (closed_ || line.find_first_not_of(' ') == std::string::npos) return;
  const auto refuse = [&from](std::string_view reason) {
    from.send(jsonMessage({{"type", "chat-refused"}, {"reason", reason}}), true);
  };
  if (characters(line) > longestMessage) return refuse("Messages are at most 200 characters.");
  const auto now = std::chrono::steady_clock::now();
  if (!limit.allowed(member, now)) return refuse("Too many messages; wait a few seconds.");
  limit.recordFailure(member, now);  // counts every message, not only failures
  logEvent("chat", {{"game", player_}, {"from", member}});
  auto message = jsonMessage({{"type", "chat"}, {"from", member}, {"text", line}});
  lines_.push_back(message);
  if (lines_.size() > keptMessages) lines_.pop_front();
  for (const auto& member_ : liveViewers(members_)) member_->send(message, true);
}

void GameChat::playerInTerminal(bool inTerminal) {
  if (inTerminal == playerInTerminal_) return;
  playerInTerminal_ = inTerminal;
  const auto message = jsonMessage({{"type", "chat-player"}, {"playerInTerminal", inTerminal}});
  for (const auto& member : liveViewers(members_)) member->send(message, true);
}

void GameChat::close() {
  closed_ = true;
  lines_.clear();
  const auto message = jsonMessage({{"type", "chat-ended"}});
  for (const auto& member : liveViewers(members_)) member->finish(message);
  members_.clear();
}
