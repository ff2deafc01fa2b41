// The limits per address and the bounded password-check queue, through the
// socket-free `answer`, `checkUpgrade` and the registry of games.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace {

class LimitsTest : public ServerFixture {
 protected:
  // Set in the constructor because the fixture's SetUp builds the state from the options.
  LimitsTest() {
    options.limits.registrationsPerMinute = 2;
    options.limits.gamesPerAddress = 1;
  }
  // Host and Origin stay those of the page itself, so a changed address does not make the form a
  // foreign one.
  Request signInRequest(const std::string& body, const std::string& address) const {
    Request request = pageRequest("POST", "/");
    request.body = body;
    request.address = address;
    return request;
  }
  Reply registration(const std::string& name, const std::string& address) {
    return ask(
        signInRequest("name=" + name + "&password=correct+horse+battery&register=1", address));
  }
};

TEST_F(LimitsTest, NewAccountsPerAddressStopAtTheLimitAndMakeNothing) {
  EXPECT_EQ(registration("ann", "10.0.0.1").status, 303u);
  EXPECT_EQ(registration("ben", "10.0.0.1").status, 303u);
  const Reply refused = registration("cat", "10.0.0.1");
  EXPECT_EQ(refused.status, 429u);
  EXPECT_FALSE(headerOf(refused, "Set-Cookie"));
  EXPECT_FALSE(storedHash("cat"));
  EXPECT_EQ(registration("cat", "10.0.0.2").status, 303u) << "another address";
}

TEST_F(LimitsTest, AFullHashQueueAnswersBusyAtOnceForEverySignIn) {
  // Puts the counter at its cap without any real hashing, so the next sign-in finds the queue
  // full.
  state->hashesWaiting = options.limits.hashQueue;
  for (const char* body : {"name=ann&password=correct+horse+battery&register=1",
                           "name=ann&password=correct+horse+battery&login=1"}) {
    std::optional<Reply> reply;
    // Calls `answer` directly, as the fixture's `ask` would run the io_context and hide a reply
    // that came late.
    answer(*state, signInRequest(body, "10.0.0.1"), [&](Reply given) { reply = std::move(given); });
    ASSERT_TRUE(reply) << "answered without waiting: " << body;
    EXPECT_EQ(reply->status, 503u);
    EXPECT_EQ(headerOf(*reply, "Retry-After"), "5");
  }
  EXPECT_FALSE(storedHash("ann"));
  // The places were only pretended, so nothing else would give them back.
  state->hashesWaiting = 0;
  EXPECT_EQ(registration("ann", "10.0.0.1").status, 303u);
  EXPECT_EQ(state->hashesWaiting, 0) << "each check gives its place back";
}

TEST_F(LimitsTest, GamesPerAddressRefuseANewGameButNeverTheRunningOne) {
  const std::string ann = registered("ann");
  const std::string ben = registered("ben");
  std::string error;
  // The returned pointer is dropped, but the game keeps running and goes on counting for 10.0.0.1.
  ASSERT_TRUE(startedGame("ann", "10.0.0.1", error)) << error;
  EXPECT_FALSE(startedGame("ben", "10.0.0.1", error));
  EXPECT_NE(error.find("as many games"), std::string::npos) << error;
  EXPECT_TRUE(startedGame("ann", "10.0.0.1", error)) << "ann's own game again";

  const auto upgrade = [&](const std::string& cookie, const std::string& address) {
    Request request = pageRequest("GET", "/ws/play");
    request.cookie = cookie;
    request.address = address;
    // Qualified because the lambda's own name hides the fixture's method. An accepted upgrade is
    // turned into 0, which is no HTTP status.
    const auto refusal = ServerFixture::upgrade(request).refusal;
    return refusal ? refusal->status : 0u;
  };
  EXPECT_EQ(upgrade(ben, "10.0.0.1"), 429u);
  EXPECT_EQ(upgrade(ann, "10.0.0.1"), 0u);
  EXPECT_EQ(upgrade(ben, "10.0.0.2"), 0u);
  Request page = pageRequest("GET", "/play");
  page.cookie = ben;
  page.address = "10.0.0.1";
  // The page is held to the same limit as the socket, so ben is told before his browser tries to
  // connect.
  EXPECT_EQ(ask(page).status, 429u);
  EXPECT_TRUE(startedGame("ben", "10.0.0.2", error)) << error;
}

}  // namespace
