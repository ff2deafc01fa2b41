// Two hosts on one throwaway PostgreSQL cluster: locks, the registry heard
// through NOTIFY, saves that follow the player, and what a restart of the
// database or a lost session does.
#include "serve/hosts/hosts.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <deque>

#include "serve/pg_cluster.h"
#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

// The io thread of a host, as a queue the test runs until what it waits
// for is true.
class TestIo {
 public:
  // The returned function only queues the work and wakes the waiter, so a host may call it from a
  // thread of its own; the work itself runs on the thread that calls runUntil. It keeps a pointer
  // to this object, which must therefore outlive the Hosts that holds it.
  Hosts::Post post() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      ready_.notify_one();
    };
  }
  // Tests done() before each piece of work, so work left when it turns true stays queued for the
  // next call. A change that comes without posted work is noticed only with the next work or at
  // the deadline, where done() is asked a last time. The limit bounds the waiting, not the time a
  // piece of work takes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
      auto work = std::move(queue_.front());
      queue_.pop_front();
      // Work may post more work, which takes the same mutex, so the lock must be let go first.
      lock.unlock();
      work();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

constexpr auto patience = std::chrono::seconds(10);
// Enough for the hosts, which never read it: a name entered in cp437 and
// every byte from 0x80 up, which a save may hold, and a backslash.
const std::string saveText = [] {
  // The text is 9 + 128 + 6 = 143 bytes. The counter is an int because an unsigned char could
  // never exceed 0xff, and the loop would not end.
  std::string text = "\x8e\x84rw\x94n\n3\n";
  for (int byte = 0x80; byte <= 0xff; ++byte) text += static_cast<char>(byte);
  return text + "\n\\x41\n";
}();

struct TestHost {
  TestHost(const std::string& url, const std::string& name, const fs::path& home)
      : folder(home / name) {
    fs::create_directories(folder);  // the server's players folder
    Hosts::Hooks hooks;
    hooks.othersChanged = [this] { ++othersChanged; };
    hooks.lockLost = [this](const std::string& player) { lostLocks.push_back(player); };
    hooks.savesChanged = [this](const std::string& player) { fetched.push_back(player); };
    hosts = std::make_unique<Hosts>(
        Hosts::Setup{url, name, "http://proxy.test/h/" + name + "/", folder}, io.post(), hooks);
  }
  bool waitUp() {
    return io.runUntil([this] { return hosts->up(); }, patience);
  }
  // Games differ only in the player; the tests rely on the character being "Vell".
  static LiveGame gameOf(const std::string& player) {
    LiveGame game;
    game.player = player;
    game.character = "Vell";
    game.level = 3;
    game.started = 1;
    return game;
  }
  // Makes the asynchronous claim look synchronous by running this host's queue until the answer
  // arrives. If none comes in time, the expectation fails and a default Claim is returned. A claim
  // that was taken stays held until release or the end of the host.
  Hosts::Claim claim(const std::string& player) {
    std::optional<Hosts::Claim> answer;
    hosts->claim(gameOf(player), [&answer](Hosts::Claim claim) { answer = claim; });
    EXPECT_TRUE(io.runUntil([&answer] { return answer.has_value(); }, patience));
    return answer.value_or(Hosts::Claim{});
  }
  // Another host's release reaches the database a moment later.
  bool claimSoon(const std::string& player) {
    // Up to 20 tries with 100 ms between them, so about two seconds of pauses besides the claims
    // themselves. Success leaves the lock with this host.
    for (int i = 0; i < 20; ++i) {
      if (claim(player).taken) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The outer optional says whether an answer has come, the inner one is the answer itself. Both
  // are needed, since an answer may itself be empty. A player nobody plays is answered with an
  // empty string.
  std::optional<std::string> whereIs(const std::string& player) {
    std::optional<std::optional<std::string>> answer;
    hosts->whereIs(player, [&answer](std::optional<std::string> url) { answer = url; });
    EXPECT_TRUE(io.runUntil([&answer] { return answer.has_value(); }, patience));
    return answer.value_or(std::nullopt);
  }
  // Writes only the file in this host's folder. The time given as `when` later decides which of
  // two copies of a save is the newer.
  void writeSave(const std::string& player, const std::string& text, std::int64_t when) {
    std::string error;
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(writeSaveFile(folder / player, {text, when}, error)) << error;
  }
  std::optional<std::string> saveOf(const std::string& player) {
    const auto save = readSaveFile(folder / player);
    return save ? std::optional(save->body) : std::nullopt;
  }

  // Members are destroyed in reverse order, so hosts, declared last, goes first, while the queue
  // and the lists its hooks write to still exist. Keep it last.
  fs::path folder;
  TestIo io;
  int othersChanged = 0;
  std::vector<std::string> fetched;  // saves other hosts stored, brought here
  std::vector<std::string> lostLocks;
  std::unique_ptr<Hosts> hosts;
};

// Each test on a fresh database of the test program's cluster, its schema
// made by the store as a server's start makes it.
class HostsTest : public ::testing::Test {
 protected:
  // Without a usable cluster the test is skipped with the reason, and its body does not run. The
  // three accounts made here are the players the tests claim.
  void SetUp() override {
    std::string error;
    url = freshPostgresDatabase(error);
    if (url.empty()) GTEST_SKIP() << error;
    store = openPostgresStore(url, error);
    ASSERT_TRUE(store) << error;
    for (const char* player : {"vell", "ardan", "third"}) store->createAccount(player, "hash");
    std::string pattern = (fs::temp_directory_path() / "quenmarl-hosts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
  }
  // Runs even when SetUp skipped or failed, so home may still be empty.
  void TearDown() override {
    std::error_code code;
    if (!home.empty()) fs::remove_all(home, code);
  }
  // A plain session beside the hosts, as another program would have.
  std::string sql(const std::string& statement) {
    // Each call opens its own connection and gives back the first column of the first row, or an
    // empty string when there are no rows, which includes a statement that failed.
    PGconn* connection = PQconnectdb(url.c_str());
    PGresult* result = PQexec(connection, statement.c_str());
    std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(connection);
    return value;
  }

  std::string url;
  std::unique_ptr<Store> store;
  fs::path home;
};

TEST_F(HostsTest, AGameRunsOnOneHostAndItsSaveFollowsThePlayer) {
  TestHost a(url, "eu1", home);
  TestHost b(url, "us1", home);
  ASSERT_TRUE(a.waitUp() && b.waitUp());

  EXPECT_TRUE(a.claim("vell").taken);
  // The refusal names the holder's public URL, so the caller knows where the game runs.
  const auto refused = b.claim("vell");
  EXPECT_FALSE(refused.taken);
  EXPECT_EQ(refused.holderUrl, "http://proxy.test/h/eu1/");
  EXPECT_EQ(b.whereIs("vell"), "http://proxy.test/h/eu1/");
  EXPECT_EQ(a.whereIs("ardan"), "") << "nobody plays ardan";
  // B hears of A's game through NOTIFY, well before a heartbeat.
  EXPECT_TRUE(b.io.runUntil([&b] { return b.hosts->otherGame("vell").has_value(); },
                            std::chrono::milliseconds(2000)));
  EXPECT_EQ(b.hosts->otherGame("vell")->host, "eu1");
  EXPECT_EQ(b.hosts->otherGame("vell")->character, "Vell");
  EXPECT_TRUE(a.hosts->others().empty()) << "a host's own games are not others'";

  // The save must be in the folder before release, which is what sends it to the database and
  // frees the player.
  a.writeSave("vell", saveText, 1700000000);
  a.hosts->release("vell");
  // B hears of the stored save and keeps it in its own player folder.
  EXPECT_TRUE(b.io.runUntil([&b] { return !b.fetched.empty(); }, patience));
  EXPECT_EQ(b.fetched, std::vector<std::string>{"vell"});
  EXPECT_EQ(b.saveOf("vell"), saveText);
  EXPECT_TRUE(a.fetched.empty()) << "a host's own save is not news to it";
  EXPECT_TRUE(b.io.runUntil([&b] { return !b.hosts->otherGame("vell"); }, patience));
  // B's file is stamped 1600000000, the database's copy 1700000000, so claiming must overwrite the
  // file.
  b.writeSave("vell", "an older save\n", 1600000000);
  EXPECT_TRUE(b.claimSoon("vell"));
  EXPECT_EQ(b.saveOf("vell"), saveText) << "the newer save from the database";
  EXPECT_EQ(readSaveFile(b.folder / "vell").value_or(SavedCharacter{}).savedAt, 1700000000);

  // The opposite direction: B releases with a file stamped 1500000000, and the database must keep
  // its copy from 1700000000, which A then holds after its claim.
  b.writeSave("vell", "older still\n", 1500000000);
  b.hosts->release("vell");
  EXPECT_TRUE(a.claimSoon("vell"));
  EXPECT_EQ(a.saveOf("vell"), saveText) << "an older save never replaces a newer one";
}

TEST_F(HostsTest, TheGamesOfAHostThatStoppedBeatingAreNotShown) {
  TestHost a(url, "eu1", home);
  TestHost b(url, "us1", home);
  ASSERT_TRUE(a.waitUp() && b.waitUp());
  ASSERT_TRUE(a.claim("vell").taken);
  ASSERT_TRUE(b.io.runUntil([&b] { return b.hosts->otherGame("vell").has_value(); }, patience));
  // eu1's last heartbeat as if it came three periods ago.
  sql("UPDATE hosts SET heartbeat = heartbeat - " +
      std::to_string(heartbeatSeconds * staleHeartbeats) + " WHERE name = 'eu1'");
  b.hosts->beat({});  // us1's own heartbeat reads the registry again
  EXPECT_TRUE(b.io.runUntil([&b] { return !b.hosts->otherGame("vell"); }, patience));
}

TEST_F(HostsTest, ClaimsThatComeTogetherTakeTheLockOnce) {
  TestHost a(url, "eu1", home);
  TestHost b(url, "us1", home);
  ASSERT_TRUE(a.waitUp() && b.waitUp());
  // Both claims are sent before the queue runs, so the second comes while the first is still
  // unanswered. PostgreSQL counts advisory locks within a session: taken twice, a lock needs two
  // unlocks. If each claim took it, the single release below would leave it held and B's claim
  // would fail.
  std::vector<bool> taken;
  for (int i = 0; i < 2; ++i)
    a.hosts->claim(TestHost::gameOf("vell"),
                   [&taken](const Hosts::Claim& claim) { taken.push_back(claim.taken); });
  ASSERT_TRUE(a.io.runUntil([&taken] { return taken.size() == 2; }, patience));
  EXPECT_EQ(taken, (std::vector<bool>{true, true}));
  EXPECT_TRUE(a.claim("vell").taken) << "its own running game";
  a.hosts->release("vell");
  EXPECT_TRUE(b.claimSoon("vell")) << "one release lets go of it";
}

TEST_F(HostsTest, ASaveTheDatabaseRefusesHoldsNothingUp) {
  TestHost a(url, "eu1", home);
  TestHost b(url, "us1", home);
  ASSERT_TRUE(a.waitUp() && b.waitUp());
  ASSERT_TRUE(a.claim("vell").taken);
  // Refused while the database answers, as a save of an account gone would be.
  sql("ALTER TABLE saves ADD CONSTRAINT short_saves CHECK (length(bytes) < 10)");
  a.writeSave("vell", saveText, 1700000000);
  a.hosts->release("vell");
  EXPECT_TRUE(b.claimSoon("vell")) << "the player is let go all the same";
  EXPECT_EQ(sql("SELECT count(*) FROM saves"), "0");
  // A refused statement must not be taken for a lost connection.
  EXPECT_TRUE(a.hosts->up());
}

TEST_F(HostsTest, AHostWhoseSessionEndsLetsGoOfItsGames) {
  TestHost b(url, "us1", home);
  ASSERT_TRUE(b.waitUp());
  {
    // The inner scope destroys A without a release. Session-level advisory locks end with their
    // session, so nothing else has to free the player.
    TestHost a(url, "eu1", home);
    ASSERT_TRUE(a.waitUp());
    ASSERT_TRUE(a.claim("vell").taken);
    EXPECT_FALSE(b.claim("vell").taken);
  }
  EXPECT_TRUE(b.claimSoon("vell")) << "the lock went with the session";
}

TEST_F(HostsTest, ADatabaseRestartKeepsRunningGamesAndStoresWhatEndedMeanwhile) {
  TestHost a(url, "eu1", home);
  ASSERT_TRUE(a.waitUp());
  ASSERT_TRUE(a.claim("vell").taken);
  ASSERT_TRUE(a.claim("ardan").taken);

  store.reset();
  ASSERT_TRUE(pausePostgres());
  EXPECT_TRUE(a.io.runUntil([&a] { return !a.hosts->up(); }, patience));
  // While the database is away a claim must still be answered, with an error text, rather than
  // left waiting.
  EXPECT_FALSE(a.claim("third").taken) << "no new game while the database is away";
  EXPECT_FALSE(a.claim("third").error.empty());
  a.writeSave("ardan", saveText, 1700000000);
  a.hosts->release("ardan");  // kept in the folder

  ASSERT_TRUE(resumePostgres());
  ASSERT_TRUE(a.waitUp());
  // No lost lock is reported, because the new session got vell's lock back before anyone else
  // could take it.
  EXPECT_TRUE(a.lostLocks.empty());
  TestHost b(url, "us1", home);
  ASSERT_TRUE(b.waitUp());
  EXPECT_FALSE(b.claim("vell").taken) << "the running game's lock was taken back";
  // A plain claim, without retries: ardan's game ended during the outage, so A must not have
  // locked that player again when it reconnected.
  EXPECT_TRUE(b.claim("ardan").taken);
  EXPECT_EQ(b.saveOf("ardan"), saveText) << "the save kept meanwhile was stored";
}

TEST_F(HostsTest, ASaveKeptByAHostThatStoppedMeanwhileIsStoredWhenItComesBack) {
  {
    // This host is destroyed while the database is still down, so the save survives only as a file
    // in its folder.
    TestHost a(url, "eu1", home);
    ASSERT_TRUE(a.waitUp());
    ASSERT_TRUE(a.claim("vell").taken);
    store.reset();
    ASSERT_TRUE(pausePostgres());
    EXPECT_TRUE(a.io.runUntil([&a] { return !a.hosts->up(); }, patience));
    a.writeSave("vell", saveText, 1700000000);
    a.hosts->release("vell");
  }
  ASSERT_TRUE(resumePostgres());
  // The same name gives the same folder, home/eu1, which is how the new host finds the save left
  // there.
  TestHost again(url, "eu1", home);
  ASSERT_TRUE(again.waitUp());
  // Waits up to 50 × 100 ms, about five seconds, for the row to appear. Running out of tries is no
  // failure here; the checks on B below decide.
  for (int i = 0; i < 50 && sql("SELECT count(*) FROM saves WHERE name = 'vell'") != "1"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TestHost b(url, "us1", home);
  ASSERT_TRUE(b.waitUp());
  EXPECT_TRUE(b.claimSoon("vell"));
  EXPECT_EQ(b.saveOf("vell"), saveText);
}

TEST_F(HostsTest, AGameWhoseLockWentElsewhereIsHungUp) {
  TestHost a(url, "eu1", home);
  ASSERT_TRUE(a.waitUp());
  ASSERT_TRUE(a.claim("vell").taken);
  // Another session ends A's and takes the lock the moment it is free.
  PGconn* other = PQconnectdb(url.c_str());
  // PQexec runs both statements and returns the last one's result, so the status checked below is
  // the lock's. pg_advisory_lock waits until A's ended session has let go. The hashed text must
  // match the key the hosts use for this player, or the two would not compete for one lock.
  PGresult* taken = PQexec(other,
                           "SELECT pg_terminate_backend(backend_pid) FROM hosts WHERE "
                           "name = 'eu1'; SELECT pg_advisory_lock(hashtextextended("
                           "'quenmarl player vell', 0))");
  ASSERT_EQ(PQresultStatus(taken), PGRES_TUPLES_OK) << PQerrorMessage(other);
  PQclear(taken);
  // Waiting for up() as well means A has reconnected before its row in live_games is looked for.
  EXPECT_TRUE(a.io.runUntil([&a] { return !a.lostLocks.empty() && a.hosts->up(); }, patience));
  EXPECT_EQ(a.lostLocks, std::vector<std::string>{"vell"});
  EXPECT_EQ(sql("SELECT count(*) FROM live_games WHERE name = 'vell'"), "0");
  // Closing this session frees the lock, so it must come after the checks.
  PQfinish(other);
}

}  // namespace
