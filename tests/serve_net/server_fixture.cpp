/*
 * Builds a server's state from test options and turns its callback interfaces into plain calls.
 * Each helper starts a request, runs the io_context until the callback has filled a local
 * optional, and returns what it holds. When the deadline passes, the helper records a failure and
 * returns an empty value, so the test goes on to its own checks. SetUp must have built the state
 * before a helper is used, and TearDown waits for the games to end.
 */
#include "server_fixture.h"

namespace fs = std::filesystem;

ServerOptions ServerFixture::testOptions(const fs::path& home) {
  ServerOptions options;
  options.home = home;
  options.game = QUENMARL_BINARY;
  options.data = QUENMARL_PLAY_DIR;
  options.web = QUENMARL_WEB_DIR;
  options.port = 0;
  return options;
}

// Relies on `scratch` being declared before `options`: members are built in that order, and the
// path is needed here.
ServerFixture::ServerFixture() : options(testOptions(scratch.path() / "home")) {}

void ServerFixture::SetUp() {
  // Options changed after this point need another emplace, which destroys the earlier state first.
  state.emplace(io, options);
  std::string error;
  ASSERT_TRUE(state->open(error)) << error;
}

void ServerFixture::TearDown() {
  if (!state) return;  // never started
  bool stopped = false;
  // The three seconds given to the games stay well below the ten that runUntil waits by default.
  state->stopAll(std::chrono::seconds(3), [&stopped] { stopped = true; });
  EXPECT_TRUE(runUntil([&] {
    // A game's end is noticed only once its process is collected, so this is repeated on every
    // turn of the wait.
    state->reapChildren();
    return stopped;
  })) << "the games did not end";
}

Reply ServerFixture::ask(const Request& request) {
  std::optional<Reply> reply;
  answer(*state, request, [&reply](Reply given) { reply = std::move(given); });
  EXPECT_TRUE(runUntil([&] { return reply.has_value(); })) << request.target;
  return reply.value_or(Reply{});
}

std::shared_ptr<Game> ServerFixture::startedGame(const std::string& name,
                                                 const std::string& address, std::string& error) {
  // An optional around the pointer keeps two cases apart: no answer yet, and an answer without a
  // game, which is a refusal.
  std::optional<std::shared_ptr<Game>> started;
  state->gameFor(name, address, [&](std::shared_ptr<Game> given, const std::string& refusal) {
    started = std::move(given);
    // Written on every answer, so a reason left by an earlier call does not outlast a successful
    // start.
    error = refusal;
  });
  EXPECT_TRUE(runUntil([&] { return started.has_value(); })) << name << "'s game never started";
  return started.value_or(nullptr);
}

Request ServerFixture::pageRequest(std::string method, std::string target) const {
  Request request;
  request.method = std::move(method);
  request.target = std::move(target);
  request.address = "127.0.0.1";
  request.host = "127.0.0.1:8080";
  // Must name the same host and port as `host`, or the request counts as foreign and forms are
  // refused with 403.
  request.origin = "http://127.0.0.1:8080";
  return request;
}

std::string ServerFixture::registered(const std::string& name) {
  Request request = pageRequest("POST", "/");
  // The name goes into the form as it stands, so it must hold no character that needs escaping,
  // such as & or +.
  request.body = "name=" + name + "&password=correct+horse+battery&register=1";
  const Reply reply = ask(request);
  EXPECT_EQ(reply.status, 303u);
  const std::string cookie = headerOf(reply, "Set-Cookie").value_or("");
  // Keeps what a browser would send back: "a=b; Path=/" becomes "a=b". Without a semicolon the
  // whole value stays, since find then gives npos.
  return cookie.substr(0, cookie.find(';'));
}

ServerFixture::Upgrade ServerFixture::upgrade(const Request& request) {
  std::optional<Upgrade> answered;
  checkUpgrade(*state, request,
               [&](std::optional<Reply> refusal, SocketRole role, std::string name) {
                 answered = Upgrade{std::move(refusal), role, std::move(name)};
               });
  EXPECT_TRUE(runUntil([&] { return answered.has_value(); })) << request.target;
  return answered.value_or(Upgrade{});
}

std::optional<std::string> ServerFixture::storedHash(const std::string& name) {
  std::string error;
  const auto store = state->storage.connect(error);
  EXPECT_TRUE(store) << error;
  // An unknown account and a failed connection both give none, but the second has already failed
  // the test above.
  return store ? store->passwordHash(name) : std::nullopt;
}

std::optional<std::string> headerOf(const Reply& reply, std::string_view field) {
  // Compares names exactly, capitals included, although HTTP itself ignores case in header names.
  for (const auto& [name, value] : reply.headers)
    if (name == field) return value;
  return std::nullopt;
}
