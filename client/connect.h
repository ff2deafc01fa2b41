// quenmarl-connect: plays and watches on a quenmarl-serve server from a
// terminal, through the server's public HTTP and WebSocket routes only. It
// knows nothing of the game: its screen passes through as the server sends
// it, and the keys go to the server as they are read.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>  // before Asio, which g++ 12 needs in C++20
#include <vector>

namespace asio = boost::asio;

// options.cpp
struct ServerUrl {
  bool tls = false;
  std::string host;       // for the connection and the certificate's name
  std::string port;       // "80" or "443" when the URL names none
  std::string authority;  // host[:port] as written: the Host header
  std::string base;       // the path the server's routes hang under, ending in '/'
  std::string origin() const { return (tls ? "https://" : "http://") + authority; }
  std::string text() const { return origin() + base; }
};
struct ConnectOptions {
  ServerUrl url;
  std::optional<std::string> name;   // --name: asks only for the password
  std::optional<std::string> watch;  // --watch: straight to watching
  std::filesystem::path ca;          // --ca: trusted besides the system's
};
enum class OptionsResult { run, answered, invalid };
// `message`: the answer to --help or --version (stdout), or the reason and
// the usage (stderr).
OptionsResult parseConnectOptions(int argc, char** argv, ConnectOptions& options,
                                  std::string& message);

// server_link.cpp: requests to the server, each on its own connection, and
// the WebSocket streams of the game. Failures throw LinkError with a line
// for the player.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failure in a few words: a system error's message without Boost's source
// location.
std::string failureText(const std::exception& error);
// The server answered, and said no (its reason is the text).
struct RefusedError : LinkError {
  using LinkError::LinkError;
};
struct Answer {
  unsigned status = 0;
  std::string body;
  std::string setCookie;  // the session cookie's name=value, when one came
};
class GameSocket;
class ServerLink {
 public:
  ServerLink(asio::io_context& io, const ConnectOptions& options);
  asio::io_context& io() { return io_; }
  const ServerUrl& url() const { return url_; }
  // `path` below the server's base, e.g. "lobby".
  asio::awaitable<Answer> fetch(std::string_view method, std::string_view path,
                                std::string body = {});
  // A WebSocket on `path`; a refusal throws with the server's reason.
  asio::awaitable<std::unique_ptr<GameSocket>> openSocket(std::string_view path);
  std::string cookie;  // the session, in memory only

 private:
  template <typename Message>
  void decorate(Message& message, std::string_view path) const;
  asio::io_context& io_;
  ServerUrl url_;
  asio::ssl::context tls_;
  std::string forwardedFor_;  // the SSH client's address, when under sshd
};
// One WebSocket, plain or over TLS.
class GameSocket {
 public:
  virtual ~GameSocket() = default;
  // Reads one message into `buffer`; true for a text frame.
  virtual asio::awaitable<bool> read(boost::beast::flat_buffer& buffer) = 0;
  virtual asio::awaitable<void> write(std::string_view bytes, bool text) = 0;
  virtual asio::awaitable<void> close() = 0;
  virtual void abort() = 0;  // its pending read ends at once
};
// Runs `io` until `task` ends, and no longer: timers of finished sockets
// may still be waiting. Rethrows the task's failure.
template <typename T>
T runTask(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> result;
  std::exception_ptr failure;
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr error, T value) {
    failure = error;
    result = std::move(value);
  });
  io.restart();
  while (!result && io.run_one()) {
  }
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// answers.cpp: the server's JSON answers.
struct SignInAnswer {
  bool ok = false;
  bool fromServer = false;  // a JSON answer, not a proxy's or another program's page
  std::string reason;       // a refusal's, as the server gave it
  int graceSeconds = 0;
};
SignInAnswer readSignIn(const Answer& answer);
struct LobbyGame {
  std::string player;
  std::string character;
  int level = 0;
  std::string zone;
  std::int64_t idleSeconds = 0;
  int watchers = 0;
};
// The lobby message's games; nullopt when the text is no lobby message.
std::optional<std::vector<LobbyGame>> readLobby(std::string_view text);
// A text frame on a game socket: the game's end or the server's note.
struct GameNote {
  enum Kind { none, ended, error } kind = none;
  int status = -1;
  std::string text;     // an error's
  std::string fate;     // an end's, when the server tells: "died", "serverStopped", ...
  std::string epitaph;  // a death's
  bool saveLost = false;
};
GameNote readGameNote(std::string_view text);

// terminal_text.cpp
// A text from the server made safe for the terminal: control bytes dropped.
std::string printable(std::string_view text);
// The whole UTF-8 characters at the front of `pending`, taken out of it; a
// character cut at the end waits for its rest, and bytes that are no UTF-8
// (which a text frame may not carry) are dropped.
std::string takeKeys(std::string& pending);

// terminal_state.cpp: the terminal as it was at start comes back on every
// way out, signals included.
void keepTerminalState();
void restoreTerminal();
void enterRawMode();
void leaveRawMode();
// The terminal's size, 80x25 when it cannot be read.
std::pair<int, int> terminalSize();

// passthrough.cpp: a game socket between the server and this terminal.
enum class SocketRole { player, watcher };
struct SessionEnd {
  enum Kind { ended, left, refused, lost } kind = ended;
  std::string line;    // what the menu says about it
  bool fatal = false;  // the server is gone: the client says the line and stops
};
SessionEnd runSession(ServerLink& link, SocketRole role, const std::string& name, int graceSeconds);

// menu.cpp: the curses menus, until Quit or the server stops; the exit
// status and, for 1, the line saying why.
struct MenuEnd {
  int status = 0;
  std::string line;
};
MenuEnd runMenus(ServerLink& link, const ConnectOptions& options);
// watch_list.cpp: the live games, one letter each; the chosen player or none.
std::optional<std::string> chooseGame(ServerLink& link, std::string& status);
