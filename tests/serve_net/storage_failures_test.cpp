// A store that fails under the routes: each request is told 503, no cookie
// goes out without its session, no name is called taken, and nothing is
// left half-made. The failure here is a table gone from the database.
#include <sqlite3.h>

#include "server_fixture.h"

namespace {

class StorageFailuresTest : public ServerFixture {
 protected:
  // Constant SQL on the server's database, beside the server; the rows'
  // count when it is a query.
  int runSql(const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((options.home / "accounts.sqlite").c_str(), &db), SQLITE_OK);
    int rows = 0;
    const auto count = [](void* counted, int, char**, char**) {
      ++*static_cast<int*>(counted);
      return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql, count, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  Reply signIn(const std::string& name, const char* button) {
    Request request = pageRequest("POST", "/");
    request.body = "name=" + name + "&password=correct+horse+battery&" + button + "=1";
    return ask(request);
  }
};

TEST_F(StorageFailuresTest, EveryRequestIsToldAndNothingIsHalfMade) {
  const std::string cookie = registered("alice");
  runSql("DROP TABLE sessions");
  testing::internal::CaptureStderr();
  const Reply registration = signIn("bob", "register");
  const Reply login = signIn("alice", "login");
  Request play = pageRequest("GET", "/play");
  play.cookie = cookie;
  const Reply page = ask(play);
  Request socket = pageRequest("GET", "/ws/play");
  socket.cookie = cookie;
  const auto upgraded = upgrade(socket);
  const std::string log = testing::internal::GetCapturedStderr();

  for (const Reply* reply : {&registration, &login, &page}) {
    EXPECT_EQ(reply->status, 503u);
    EXPECT_FALSE(headerOf(*reply, "Set-Cookie")) << "no cookie without its session";
    EXPECT_EQ(reply->body->find("taken"), std::string::npos);
  }
  ASSERT_TRUE(upgraded.refusal);
  EXPECT_EQ(upgraded.refusal->status, 503u);
  EXPECT_EQ(runSql("SELECT 1 FROM accounts WHERE name = 'bob'"), 0)
      << "no account without its session";
  EXPECT_NE(log.find("database error"), std::string::npos) << log;
  EXPECT_NE(log.find("no such table: sessions"), std::string::npos) << log;
}

// The limits' counts out of reach: sign-ins are refused, never let through
// uncounted.
TEST_F(StorageFailuresTest, SignInsWithoutTheirCountsAreRefused) {
  registered("alice");
  runSql("DROP TABLE limit_counts");
  testing::internal::CaptureStderr();
  const Reply registration = signIn("bob", "register");
  const Reply login = signIn("alice", "login");
  const std::string log = testing::internal::GetCapturedStderr();
  for (const Reply* reply : {&registration, &login}) {
    EXPECT_EQ(reply->status, 503u);
    EXPECT_FALSE(headerOf(*reply, "Set-Cookie"));
  }
  EXPECT_EQ(runSql("SELECT 1 FROM accounts WHERE name = 'bob'"), 0);
  EXPECT_NE(log.find("no such table: limit_counts"), std::string::npos) << log;
}

}  // namespace
