// Sessions on loopback sockets: the connection caps at accept, and watchers,
// their caps and a watcher that never reads, on a game that floods its
// screen.
#include <utility>
// Asio's coroutines need <utility> first under g++ 12.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server_fixture.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A game that writes its screen as fast as the terminal takes it.
constexpr const char* floodingGame = "/usr/bin/yes";

std::uint16_t freePort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

class SessionsTest : public ServerFixture {
 protected:
  // Each test sets its options, then starts the server with them.
  void SetUp() override {}
  void serve() {
    options.port = freePort();
    ServerFixture::SetUp();
    std::string error;
    listener = bindListener(*state, error);
    ASSERT_TRUE(listener) << error;
    startAccepting(listener);
  }
  void TearDown() override {
    if (listener) stopListening(*listener);
    ServerFixture::TearDown();
  }

  // Runs the coroutine on the server's io_context to its end.
  template <typename T>
  T await(asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr error, T value) {
      failure = error;
      result = std::move(value);
    });
    EXPECT_TRUE(runUntil([&] { return result || failure; }));
    if (failure) std::rethrow_exception(failure);
    return std::move(result.value());
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(options.port); }

  // A connection from `from`, one of loopback's many addresses.
  using Socket = std::unique_ptr<tcp::socket>;
  asio::awaitable<Socket> connected(const char* from = "127.0.0.1", int receiveBuffer = 0) {
    auto socket = std::make_unique<tcp::socket>(io);
    socket->open(tcp::v4());
    socket->bind({asio::ip::make_address(from), 0});
    if (receiveBuffer) socket->set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    co_await socket->async_connect({asio::ip::make_address("127.0.0.1"), options.port},
                                   asio::use_awaitable);
    co_return socket;
  }

  // The status of a GET / on `socket`.
  asio::awaitable<unsigned> statusOn(const Socket& socket) {
    http::request<http::empty_body> request{http::verb::get, "/", 11};
    request.set(http::field::host, host());
    co_await http::async_write(*socket, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(*socket, buffer, response, asio::use_awaitable);
    co_return response.result_int();
  }

  // The answer to a request for `target` on `socket`, with `fields`.
  using Response = http::response<http::string_body>;
  using Fields = std::vector<std::pair<http::field, std::string>>;
  asio::awaitable<Response> responseTo(const Socket& socket, http::verb verb, const char* target,
                                       const Fields& fields = {}) {
    http::request<http::empty_body> request{verb, target, 11};
    request.set(http::field::host, host());
    for (const auto& [field, value] : fields) request.set(field, value);
    co_await http::async_write(*socket, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.skip(verb == http::verb::head);
    co_await http::async_read(*socket, buffer, parser, asio::use_awaitable);
    co_return parser.release();
  }

  // A watcher of `name`'s game, or the status its upgrade was refused with.
  struct Watcher {
    std::unique_ptr<websocket::stream<tcp::socket>> socket;
    unsigned status = 101;
  };
  asio::awaitable<Watcher> watching(const std::string& name, const char* from = "127.0.0.1",
                                    int receiveBuffer = 0) {
    Watcher watcher;
    watcher.socket = std::make_unique<websocket::stream<tcp::socket>>(
        std::move(*co_await connected(from, receiveBuffer)));
    const std::string origin = "http://" + host();
    watcher.socket->set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    websocket::response_type response;
    try {
      co_await watcher.socket->async_handshake(response, host(), "/ws/watch/" + name,
                                               asio::use_awaitable);
    } catch (const boost::system::system_error&) {
      watcher.socket.reset();
    }
    watcher.status = response.result_int();
    co_return watcher;
  }

  std::shared_ptr<Game> startGame(const std::string& name) {
    std::string error;
    auto game = startedGame(name, "127.0.0.1", error);
    EXPECT_TRUE(game) << error;
    return game;
  }

  std::shared_ptr<Listener> listener;
};

// 127.0.0.1 is where a proxy on this machine connects from: capped only
// overall. The others stand for addresses of their own.
TEST_F(SessionsTest, PastACapAConnectionIsToldSoAndAClosedOneGivesItsPlaceBack) {
  options.maxConnections = 4;
  options.connectionsPerAddress = 1;
  serve();
  testing::internal::CaptureStderr();
  std::vector<Socket> open;
  for (const char* from : {"127.0.0.2", "127.0.0.1", "127.0.0.1", "127.0.0.3"}) {
    open.push_back(await(connected(from)));
    EXPECT_EQ(await(statusOn(open.back())), 200u) << from << ", kept alive after the answer";
  }
  auto overAddress = await(connected("127.0.0.2"));
  auto overAll = await(connected("127.0.0.4"));
  EXPECT_EQ(await(statusOn(overAddress)), 429u) << "the address's cap";
  EXPECT_EQ(await(statusOn(overAll)), 503u) << "the overall cap";
  open.erase(open.begin());
  EXPECT_TRUE(runUntil([&] { return state->connections->total() == 3; }));
  auto again = await(connected("127.0.0.2"));
  EXPECT_EQ(await(statusOn(again)), 200u);
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line :
       {"connection refused address=\"127.0.0.2\" reason=\"connections per address\"",
        "connection refused address=\"127.0.0.4\" reason=\"connection cap\""})
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

// Every header but Connection, in order.
std::vector<std::pair<std::string, std::string>> headersOf(
    const http::response<http::string_body>& response) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& field : response)
    if (field.name() != http::field::connection)
      headers.emplace_back(field.name_string(), field.value());
  return headers;
}

// The pages every visitor shares go out on a kept-alive connection from bytes
// written once: the same answer, header for header, as the one put together
// for a connection that closes after it; a HEAD or a matching tag still gets
// no body.
TEST_F(SessionsTest, ASharedPageSentReadyIsTheAnswerAnyOtherConnectionGets) {
  serve();
  auto kept = await(connected());
  for (const char* target : {"/lobby", "/scores"})
    for (const char* coding : {"identity", "gzip"}) {
      SCOPED_TRACE(std::string(target) + " " + coding);
      const Fields accept{{http::field::accept_encoding, coding}};
      Fields closing = accept;
      closing.emplace_back(http::field::connection, "close");
      const auto expected = await(responseTo(await(connected()), http::verb::get, target, closing));
      ASSERT_EQ(expected.result_int(), 200u);
      EXPECT_FALSE(expected.keep_alive());
      for (int again = 0; again < 2; ++again) {
        const auto ready = await(responseTo(kept, http::verb::get, target, accept));
        EXPECT_TRUE(ready.keep_alive());
        EXPECT_EQ(ready.result_int(), 200u);
        EXPECT_EQ(headersOf(ready), headersOf(expected));
        EXPECT_EQ(ready.body(), expected.body());
      }
      const auto head = await(responseTo(kept, http::verb::head, target, accept));
      EXPECT_EQ(head[http::field::content_length], expected[http::field::content_length]);
      EXPECT_TRUE(head.body().empty());
      Fields tagged = accept;
      tagged.emplace_back(http::field::if_none_match, std::string(expected[http::field::etag]));
      const auto unchanged = await(responseTo(kept, http::verb::get, target, tagged));
      EXPECT_EQ(unchanged.result_int(), 304u);
      EXPECT_TRUE(unchanged.body().empty());
    }
  EXPECT_EQ(await(statusOn(kept)), 200u) << "the connection still answers";
}

TEST_F(SessionsTest, EachGameAndEachAddressHasItsWatcherCapAndAWatcherLeavesWhenItCloses) {
  options.watchersPerGame = 1;
  options.watchersPerAddress = 1;
  serve();
  const auto first = startGame("first");
  const auto second = startGame("second");
  auto watcher = await(watching("first", "127.0.0.2"));
  ASSERT_EQ(watcher.status, 101u);
  EXPECT_TRUE(runUntil([&] { return first->watcherCount() == 1; }));
  EXPECT_EQ(await(watching("first", "127.0.0.3")).status, 503u) << "the game's cap";
  EXPECT_EQ(await(watching("second", "127.0.0.2")).status, 429u) << "the address's cap";

  watcher.socket.reset();  // closed without a word: the session leaves as it goes
  EXPECT_TRUE(runUntil([&] { return first->watcherCount() == 0; }));
  EXPECT_TRUE(runUntil([&] { return state->watchers->of("127.0.0.2") == 0; }));
  auto next = await(watching("second", "127.0.0.2"));
  EXPECT_EQ(next.status, 101u);
  EXPECT_TRUE(runUntil([&] { return second->watcherCount() == 1; }));
}

TEST_F(SessionsTest, AWatcherThatNeverReadsIsDroppedAndTheGameGoesOn) {
  options.game = floodingGame;
  serve();
  const auto game = startGame("flood");
  testing::internal::CaptureStderr();
  auto watcher = await(watching("flood", "127.0.0.1", 4096));
  ASSERT_EQ(watcher.status, 101u);
  EXPECT_TRUE(runUntil([&] { return game->watcherCount() == 1; }));
  const bool dropped = runUntil([&] { return game->watcherCount() == 0; });
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dropped) << "a watcher that never reads left the game";
  EXPECT_NE(log.find("reason=\"output queue full\""), std::string::npos) << log;
  EXPECT_EQ(state->runningGame("flood"), game) << "the game still runs";
  EXPECT_EQ(state->watchers->of("127.0.0.1"), 0u) << "its slot given back";
}

}  // namespace
