// A game socket between the server and this terminal. The game's bytes go
// to the terminal as they come; the keys go to the server as they are read,
// Esc included, with no wait of our own. A player's connection that drops
// is tried again, with growing pauses, for as long as the server keeps the
// game waiting.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <cerrno>
#include <deque>
#include <thread>

#include "client/connect.h"

using asio::use_awaitable;
using namespace asio::experimental::awaitable_operators;

namespace {

// Read at most this much at a time, so a paste goes in messages under the
// server's 1 KiB bound, a held-back character included.
constexpr std::size_t keyChunk = 1000;
// The pause doubles from here up to longestRetry: 250, 500, 1000, 2000, 4000, 4000 ms and so on.
constexpr auto firstRetry = std::chrono::milliseconds(250);
constexpr auto longestRetry = std::chrono::seconds(4);

// Loops because write may take only part of the bytes. An error other than EAGAIN or EINTR drops
// the rest.
void writeToTerminal(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The terminal is shared with the key reader, which made it non-blocking.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, 1000);
    } else {
      return;
    }
  }
}

std::string sizeMessage() {
  const auto [columns, rows] = terminalSize();
  return "columns=" + std::to_string(columns) + "&rows=" + std::to_string(rows);
}

// Keys go as text frames and the terminal's size as a binary one.
struct Frame {
  std::string bytes;
  bool text;
};

// One connection, from opening to end, used for a single run. Four coroutines share its members
// without locks, because runTask drives them all from one thread and they switch only at a
// co_await.
class Session {
 public:
  // The input is a dup of stdin, so closing it ends the pending read and leaves stdin open for the
  // next Session and the menus.
  Session(ServerLink& link, SocketRole role)
      : link_(link),
        role_(role),
        wake_(link.io()),
        input_(link.io(), ::dup(STDIN_FILENO)),
        resizes_(link.io(), SIGWINCH) {}

  // `opened` turns true only once the socket is there, which lets runSession tell a dropped
  // connection from a failed try. The size is queued before send() starts, so it is the first
  // frame to go out.
  asio::awaitable<SessionEnd> run(const std::string& path, bool& opened) {
    socket_ = co_await link_.openSocket(path);
    opened = true;
    if (role_ == SocketRole::player) queue({sizeMessage(), false});
    co_await (ending(receive()) || ending(keys()) || ending(send()) || ending(resizes()));
    co_return *first_;
  }

 private:
  // The first part to end ends the others at once: not every pending
  // operation can be cancelled, but each ends when its object closes.
  asio::awaitable<SessionEnd> ending(asio::awaitable<SessionEnd> part) {
    SessionEnd end = co_await std::move(part);
    // The other parts end with errors caused by the closing below; keeping only the first result
    // stops those from hiding the real reason.
    if (!first_) first_ = end;
    finished_ = true;
    if (socket_) socket_->abort();
    boost::system::error_code ignored;
    input_.close(ignored);
    resizes_.cancel(ignored);
    wake_.cancel();
    co_return end;
  }

  // If send() is waiting, the cancel wakes it; if it is busy writing, it finds the frame when it
  // next checks outbox_.
  void queue(Frame frame) {
    outbox_.push_back(std::move(frame));
    wake_.cancel();
  }

  // A note does not end the session by itself: the loop reads on until the read fails, and the
  // last note then decides between ended, refused and lost. Only lost makes runSession try again.
  asio::awaitable<SessionEnd> receive() {
    boost::beast::flat_buffer buffer;
    GameNote note;
    try {
      for (;;) {
        const bool text = co_await socket_->read(buffer);
        const std::string bytes = boost::beast::buffers_to_string(buffer.data());
        // Without this, the bytes just handled would still be in the buffer at the next turn and
        // be written again.
        buffer.consume(buffer.size());
        if (!text) {
          writeToTerminal(bytes);
          continue;
        }
        const GameNote received = readGameNote(bytes);
        if (received.kind != GameNote::none) note = received;
      }
    } catch (const std::exception& error) {
      if (note.kind == GameNote::ended) co_return endedLine(note);
      if (note.kind == GameNote::error) co_return SessionEnd{SessionEnd::refused, note.text};
      co_return SessionEnd{SessionEnd::lost, failureText(error)};
    }
  }

  // The fate replaces the line built so far, exit status included: status 0 with fate "died" and
  // epitaph "Slain." gives "The character died. Slain." The save warning is added to whichever
  // line stands.
  static SessionEnd endedLine(const GameNote& note) {
    std::string line = "The game has ended.";
    if (note.status >= 0) line += " Exit status " + std::to_string(note.status) + ".";
    if (note.fate == "died")
      line = "The character died." + (note.epitaph.empty() ? "" : " " + note.epitaph);
    if (note.fate == "serverStopped") line = "The server stopped, and the game with it.";
    if (note.saveLost) line += " The save could not be written.";
    return {SessionEnd::ended, line, note.fate == "serverStopped"};
  }

  // A watcher's keys never reach the game: q leaves, the rest are dropped.
  asio::awaitable<SessionEnd> keys() {
    // Kept across reads, as a character can be split between two: a chunk ending in the first byte
    // of a two-byte "é" holds it back until the second arrives.
    std::string pending;
    char chunk[keyChunk];
    for (;;) {
      boost::system::error_code error;
      const std::size_t length = co_await input_.async_read_some(
          asio::buffer(chunk), asio::redirect_error(use_awaitable, error));
      if (error) co_return SessionEnd{SessionEnd::left, "The terminal closed."};
      const std::string_view read(chunk, length);
      if (role_ == SocketRole::watcher) {
        if (read.find_first_of("qQ") != std::string_view::npos)
          co_return SessionEnd{SessionEnd::left, ""};
        continue;
      }
      pending.append(read);
      if (std::string ready = takeKeys(pending); !ready.empty()) queue({std::move(ready), true});
    }
  }

  asio::awaitable<SessionEnd> send() {
    try {
      for (;;) {
        while (outbox_.empty()) {
          // finished_ is set only after first_, so this empty result is never the one run()
          // returns. Without the check, send() would go back to a wait that nothing ends.
          if (finished_) co_return SessionEnd{};
          // The timer is never meant to expire; it serves as a signal that queue() and ending()
          // raise by cancelling it.
          wake_.expires_at(asio::steady_timer::time_point::max());
          boost::system::error_code ignored;
          co_await wake_.async_wait(asio::redirect_error(use_awaitable, ignored));
        }
        // Moved out before the write suspends, since queue() may change outbox_ meanwhile and the
        // write only holds a view of the bytes. This loop alone writes frames, so two writes never
        // overlap.
        Frame frame = std::move(outbox_.front());
        outbox_.pop_front();
        co_await socket_->write(frame.bytes, frame.text);
      }
    } catch (const std::exception& error) {
      co_return SessionEnd{SessionEnd::lost, failureText(error)};
    }
  }

  asio::awaitable<SessionEnd> resizes() {
    for (;;) {
      boost::system::error_code error;
      co_await resizes_.async_wait(asio::redirect_error(use_awaitable, error));
      if (error) co_return SessionEnd{SessionEnd::lost, error.message()};
      if (role_ == SocketRole::player) queue({sizeMessage(), false});
    }
  }

  ServerLink& link_;
  SocketRole role_;
  std::unique_ptr<GameSocket> socket_;
  std::deque<Frame> outbox_;
  asio::steady_timer wake_;
  asio::posix::stream_descriptor input_;
  asio::signal_set resizes_;
  bool finished_ = false;
  std::optional<SessionEnd> first_;  // the part that ended first says how
};

}  // namespace

SessionEnd runSession(ServerLink& link, SocketRole role, const std::string& name,
                      int graceSeconds) {
  const std::string path = role == SocketRole::player ? "ws/play" : "ws/watch/" + name;
  const auto grace = std::chrono::seconds(graceSeconds);
  // When the current outage began. Failed tries leave it alone; a connection that opened and
  // dropped again starts a new outage with the full grace.
  std::optional<std::chrono::steady_clock::time_point> lostSince;
  auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(firstRetry);
  enterRawMode();
  SessionEnd end;
  for (;;) {
    bool opened = false;
    // Made anew for each try, so keys still queued when the connection dropped are not sent on the
    // next one.
    Session session(link, role);
    try {
      end = runTask(link.io(), session.run(path, opened));
    } catch (const RefusedError& refusal) {
      // Must come before LinkError, its base class, or a refusal would count as lost and be
      // retried.
      end = {SessionEnd::refused, refusal.what()};
    } catch (const LinkError& failure) {
      end = {SessionEnd::lost, failure.what()};
    }
    if (end.kind != SessionEnd::lost || role != SocketRole::player) break;
    const auto now = std::chrono::steady_clock::now();
    if (opened || !lostSince) {
      lostSince = now;
      pause = std::chrono::duration_cast<std::chrono::milliseconds>(firstRetry);
      writeToTerminal("\x1b[0m\r\n[connection lost; trying again]");
    }
    // Checked only between tries, so the last pause can overrun the grace: with 10 s and tries
    // that fail at once, they come at 0.25, 0.75, 1.75, 3.75, 7.75 and 11.75 s, and the last gives
    // up. A grace of 0 stops at the first loss.
    if (now - *lostSince >= grace) {
      end.line = "the connection was lost and did not come back within " +
                 std::to_string(graceSeconds) + " s (" + end.line + ")";
      end.fatal = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause =
        std::min(pause * 2, std::chrono::duration_cast<std::chrono::milliseconds>(longestRetry));
  }
  leaveRawMode();
  return end;
}
