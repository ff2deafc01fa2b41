// A server's shared state in a scratch home on its own io_context, for tests
// that answer requests without sockets or run sessions on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "serve/net/net.h"
#include "support/harness.h"

class ServerFixture : public ::testing::Test {
 protected:
  // The options of a server in `home`; tests change them before SetUp.
  static ServerOptions testOptions(const std::filesystem::path& home);
  ServerFixture();
  void SetUp() override;
  void TearDown() override;

  // Runs the io_context until `done` says so or the deadline passes.
  template <typename Done>
  bool runUntil(Done done, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto guard = asio::make_work_guard(io);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      io.restart();
      io.run_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The reply `answer` gives, once it has come back from the hashing pool if
  // it went there.
  Reply ask(const Request& request);
  // A request from the page itself: own Host and Origin.
  Request pageRequest(std::string method, std::string target) const;
  // Registers `name`; the Cookie header its session gives.
  std::string registered(const std::string& name);
  // What `checkUpgrade` answers: the refusal, or none with the role and name.
  struct Upgrade {
    std::optional<Reply> refusal;
    SocketRole role{};
    std::string name;
  };
  Upgrade upgrade(const Request& request);
  // What `gameFor` gives once the start is through: the game, or none and
  // the reason in `error`.
  std::shared_ptr<Game> startedGame(const std::string& name, const std::string& address,
                                    std::string& error);
  // The account's hash as the store holds it, read on a connection of its own.
  std::optional<std::string> storedHash(const std::string& name);

  ScratchDir scratch;
  ServerOptions options;
  asio::io_context io{1};
  std::optional<SharedState> state;
};

// The value of the first `field` header of `reply`, if any.
std::optional<std::string> headerOf(const Reply& reply, std::string_view field);
