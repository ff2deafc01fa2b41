// The live games from the server's lobby feed, one letter each, redrawn as
// the feed changes; q goes back.
#include <curses.h>

#include <boost/asio/detached.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "client/connect.h"

namespace {

// Every letter but q, which leaves.
constexpr std::string_view letters = "abcdefghijklmnoprstuvwxyz";
constexpr int listRow = 3;
constexpr auto feedWait = std::chrono::milliseconds(100);

// Shared by follow and chooseGame without a lock: the coroutine advances only while chooseGame
// runs the io_context. changed starts true so that the first pass draws.
struct Feed {
  std::vector<LobbyGame> games;
  bool changed = true;
  bool done = false;   // the list is left, or the feed ended
  bool ended = false;  // the feed's coroutine has returned
  std::string failure;
  // Borrowed from follow, which owns the socket; null until it is open and again once follow ends.
  GameSocket* socket = nullptr;
};

asio::awaitable<void> follow(ServerLink& link, Feed& feed) {
  try {
    auto socket = co_await link.openSocket("ws/lobby");
    feed.socket = socket.get();
    boost::beast::flat_buffer buffer;
    while (!feed.done) {  // the list may be left while the socket opens
      co_await socket->read(buffer);
      // A message that does not parse leaves the last good list in place.
      if (auto games = readLobby(boost::beast::buffers_to_string(buffer.data()))) {
        feed.games = std::move(*games);
        feed.changed = true;
      }
      // Reads append, so without this the next message would be parsed together with this one.
      buffer.consume(buffer.size());
    }
  } catch (const std::exception& error) {
    // Once the list is left, the error is just the result of abort and is not reported.
    if (!feed.done) feed.failure = failureText(error);
  }
  feed.socket = nullptr;
  feed.done = true;
  feed.ended = true;
  feed.changed = true;
}

std::string idleText(std::int64_t seconds) {
  // Divisions round down: 119 gives "1 min" and 7199 gives "1 h".
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds / 3600) + " h";
}

// `status`: what the last game watched ended with, or its refusal.
void draw(const Feed& feed, const std::string& status) {
  erase();
  mvaddstr(0, 0, "Live games (the list updates itself)");
  mvprintw(listRow - 1, 2, "   %-19s %5s  %-20s %7s %8s", "Player", "Level", "Zone", "Idle",
           "Watchers");
  int row = listRow;
  // There are 25 letters, so with 30 games 25 get a row and the line below says "and 5 more".
  for (std::size_t i = 0; i < feed.games.size() && i < letters.size(); ++i) {
    const auto& game = feed.games[i];
    const std::string level = game.level > 0 ? std::to_string(game.level) : "";
    mvprintw(row++, 2, "%c) %-19.19s %5s  %-20.20s %7s %8d", letters[i], game.player.c_str(),
             level.c_str(), game.zone.c_str(), idleText(game.idleSeconds).c_str(), game.watchers);
  }
  if (feed.games.empty()) mvaddstr(row++, 2, feed.done ? "" : "No games are running.");
  if (feed.games.size() > letters.size())
    mvprintw(row++, 2, "and %zu more", feed.games.size() - letters.size());
  mvaddstr(row + 1, 2, "q) Back");
  const std::string note = feed.failure.empty() ? status : "The list stopped: " + feed.failure;
  mvaddnstr(row + 3, 0, note.c_str(), COLS);
  refresh();
}

}  // namespace

std::optional<std::string> chooseGame(ServerLink& link, std::string& status) {
  Feed feed;
  asio::io_context& io = link.io();
  // An io_context that ran out of work stays stopped until restarted.
  io.restart();
  asio::co_spawn(io, follow(link, feed), asio::detached);
  // getch must not block, or the feed would stand still; run_for does the waiting.
  timeout(0);
  std::optional<std::string> chosen;
  for (bool looking = true; looking;) {
    io.run_for(feedWait);
    // With the feed over, run_for may return at once, and the loop would spin without this sleep.
    if (feed.done) napms(static_cast<int>(feedWait.count()));
    if (feed.changed) draw(feed, status);
    feed.changed = false;
    const int key = getch();
    // The range test keeps out ERR and curses key codes, which the cast could turn into letters.
    const auto letter = key > 0 && key < 128 ? letters.find(static_cast<char>(key)) : letters.npos;
    if (key == 'q') looking = false;
    if (letter != letters.npos && letter < feed.games.size()) {
      chosen = feed.games[letter].player;
      looking = false;
    }
  }
  timeout(-1);
  // The feed's coroutine ends before its Feed does.
  const bool wasDone = feed.done;
  // Set before abort, so that follow takes the failed read as a normal leave.
  feed.done = true;
  if (!wasDone && feed.socket) feed.socket->abort();
  io.restart();
  // feed is a local that the coroutine refers to, so returning earlier would leave it dangling. A
  // socket still opening is waited for.
  while (!feed.ended && io.run_one()) {
  }
  if (!chosen) status = feed.failure.empty() ? "" : "The list stopped: " + feed.failure;
  return chosen;
}
