// What each address answers, through the socket-free `answer` and
// `checkUpgrade`: one table of requests with the status and the headers
// that matter.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace {

// A forged cookie is sent like a real one but was given by no sign-in, so its rows must end as
// those without a cookie do.
enum class Cookie { none, forged, signedIn };
enum class Origin { none, own, foreign };

struct RouteCase {
  const char* method;
  const char* target;
  Cookie cookie;
  Origin origin;
  const char* body;
  // The exact status expected, whereas `value` need only occur somewhere in its header.
  unsigned status;
  const char* header;  // a header the answer must carry, or nullptr
  const char* value;   // a part of that header's value
};

// The rows run in order against one server where alice is registered, so a row can rest on those
// before it. Carol's two registrations are refused with 403 for a missing or foreign Origin, and
// her later login, also 403, shows that no account came of them. Alice's name is taken, hence 409.
// The log-out comes after the other signed-in rows, so none of them depends on what it does to the
// session. Paths that climb with ".." must end in 404, as must a name with a capital letter.
constexpr RouteCase routeCases[] = {
    {"GET", "/", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"HEAD", "/", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/?from=somewhere", Cookie::signedIn, Origin::none, "", 200, nullptr, nullptr},
    {"PUT", "/", Cookie::none, Origin::own, "", 405, "Allow", "GET, HEAD"},
    {"DELETE", "/lobby", Cookie::signedIn, Origin::own, "", 405, "Allow", "GET, HEAD"},
    {"POST", "/play", Cookie::signedIn, Origin::own, "", 405, "Allow", "GET, HEAD"},
    {"POST", "/", Cookie::none, Origin::none, "name=carol&password=correct+horse&register=1", 403,
     nullptr, nullptr},
    {"POST", "/", Cookie::none, Origin::foreign, "name=carol&password=correct+horse&register=1",
     403, nullptr, nullptr},
    {"POST", "/", Cookie::none, Origin::own, "name=bob&password=short", 400, nullptr, nullptr},
    {"POST", "/", Cookie::none, Origin::own, "name=Bad+Name&password=xxxxxxxxx&register=1", 400,
     nullptr, nullptr},
    {"POST", "/", Cookie::none, Origin::own, "name=alice&password=xxxxxxxxx&register=1", 409,
     nullptr, nullptr},
    // Not made by the refused forms above.
    {"POST", "/", Cookie::none, Origin::own, "name=carol&password=correct+horse&login=1", 403,
     nullptr, nullptr},
    {"GET", "/play", Cookie::none, Origin::none, "", 200, nullptr, nullptr},  // the sign-in page
    {"GET", "/play", Cookie::forged, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/play", Cookie::signedIn, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/logout", Cookie::signedIn, Origin::none, "", 303, "Set-Cookie", "Max-Age=0"},
    {"GET", "/lobby", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/scores", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/watch/alice", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/watch/Alice", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/watch/../alice", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/recordings/alice", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/recordings/alice/1", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/recordings/alice/1.ttyrec", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/recordings/alice/../../accounts.sqlite", Cookie::none, Origin::none, "", 404, nullptr,
     nullptr},
    {"GET", "/static/term.js", Cookie::none, Origin::none, "", 200, nullptr, nullptr},
    {"GET", "/static/../accounts.sqlite", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/static/", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
    {"GET", "/nothing", Cookie::none, Origin::none, "", 404, nullptr, nullptr},
};

struct UpgradeCase {
  const char* target;
  Cookie cookie;
  Origin origin;
  std::optional<unsigned> status;  // none: accepted
  // Compared for accepted upgrades only; in a refused row it is just a filler.
  SocketRole role;
};

// Playing needs both the page's own Origin and a session: a missing or foreign Origin gives 403
// even with a valid cookie, and a missing or forged cookie gives 401. Watching and the lobby need
// no session, but a foreign Origin is still refused for a watcher. A path that names no socket, or
// a name with a capital letter, gives 404.
const UpgradeCase upgradeCases[] = {
    {"/ws/play", Cookie::signedIn, Origin::own, std::nullopt, SocketRole::player},
    {"/ws/play", Cookie::signedIn, Origin::none, 403, SocketRole::player},
    {"/ws/play", Cookie::signedIn, Origin::foreign, 403, SocketRole::player},
    {"/ws/play", Cookie::none, Origin::own, 401, SocketRole::player},
    {"/ws/play", Cookie::forged, Origin::own, 401, SocketRole::player},
    {"/ws/watch/alice", Cookie::none, Origin::own, std::nullopt, SocketRole::watcher},
    {"/ws/watch/alice", Cookie::none, Origin::foreign, 403, SocketRole::watcher},
    {"/ws/watch/Alice", Cookie::none, Origin::own, 404, SocketRole::watcher},
    {"/ws/lobby", Cookie::none, Origin::own, std::nullopt, SocketRole::lobby},
    {"/ws/other", Cookie::signedIn, Origin::own, 404, SocketRole::player},
};

class RoutesTest : public ServerFixture {
 protected:
  // Starts from a request of the page itself, so Origin::own and Cookie::none need no step of
  // their own. `session` must be filled before a signed-in request is made.
  Request requestFor(const char* method, const char* target, Cookie cookie, Origin origin) {
    Request request = pageRequest(method, target);
    if (origin == Origin::none) request.origin.reset();
    if (origin == Origin::foreign) request.origin = "http://elsewhere.example";
    if (cookie == Cookie::forged) request.cookie = "quenmarl_session=" + std::string(64, '0');
    if (cookie == Cookie::signedIn) request.cookie = session;
    return request;
  }

  // The name=value pair that `registered` returns; each test sets it first.
  std::string session;
};

TEST_F(RoutesTest, EachAddressAnswersWithItsStatusAndHeaders) {
  // Registered before the loop, since the rows for a taken name, for /watch/alice and for
  // signed-in requests count on the account.
  session = registered("alice");
  for (const auto& route : routeCases) {
    SCOPED_TRACE(std::string(route.method) + " " + route.target);
    Request request = requestFor(route.method, route.target, route.cookie, route.origin);
    request.body = route.body;
    const Reply reply = ask(request);
    EXPECT_EQ(reply.status, route.status);
    if (route.header) {
      // A missing header is read as empty text, so the row fails with a message instead of reading
      // an empty optional.
      EXPECT_NE(headerOf(reply, route.header).value_or("").find(route.value), std::string::npos);
    }
    // Only the log-out sets a cookie here: it clears the session's.
    EXPECT_EQ(headerOf(reply, "Set-Cookie").has_value(),
              std::string_view(route.target) == "/logout");
  }
}

TEST_F(RoutesTest, UpgradesAreCheckedForOriginSessionAndPath) {
  session = registered("alice");
  for (const auto& upgrade : upgradeCases) {
    SCOPED_TRACE(upgrade.target);
    const auto [refusal, role, name] =
        ServerFixture::upgrade(requestFor("GET", upgrade.target, upgrade.cookie, upgrade.origin));
    // Both sides are optional statuses, so one comparison covers an upgrade wrongly accepted, one
    // wrongly refused and one refused with another status.
    EXPECT_EQ(refusal ? std::optional<unsigned>(refusal->status) : std::nullopt, upgrade.status);
    // A refusal is complete with its status; role and name are checked only for a socket that will
    // be opened.
    if (refusal) continue;
    EXPECT_EQ(role, upgrade.role);
    // For a player the name comes from the session, for a watcher from the path, and both are
    // alice here. The lobby belongs to no one.
    EXPECT_EQ(name, upgrade.role == SocketRole::lobby ? "" : "alice");
  }
}

TEST_F(RoutesTest, WhileStoppingNoGameStartsAndTheLogSaysWhy) {
  session = registered("alice");
  // No game is running and the callback does nothing: the test only needs the state to be
  // stopping. TearDown calls stopAll again and waits for that call's own callback.
  state->stopAll(std::chrono::seconds(1), [] {});
  testing::internal::CaptureStderr();
  const Reply page = ask(requestFor("GET", "/play", Cookie::signedIn, Origin::none));
  // Taken out by value, as the Upgrade it belongs to is a temporary.
  const auto socket = upgrade(requestFor("GET", "/ws/play", Cookie::signedIn, Origin::own)).refusal;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(page.status, 503u);
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->status, 503u);
  EXPECT_NE(log.find("reason=\"server stopping\""), std::string::npos) << log;
  // A refusal while stopping must not be logged as a full server, which would send whoever reads
  // the log after the wrong cause.
  EXPECT_EQ(log.find("player cap"), std::string::npos) << log;
}

}  // namespace
