// The pool that runs the server's store calls off its io thread: answers
// come back through the post function, a call that takes too long fails at
// its deadline, and a kept write is tried again until it lands.
#include <gtest/gtest.h>
#include <unistd.h>

#include "serve/storage/storage.h"
#include "tests/serve/pg_cluster.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Runs a pool on a fresh store with an answer queue in place of the server's io thread. The post
// function only queues; runPostedUntil runs the answers on the test's thread, so they can write
// the test's locals without a lock.
class StoragePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("serve-pool-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const StoreMaker make = storeMaker(where());
    std::string error;
    auto first = make(error);
    ASSERT_TRUE(first) << error;
    pool_.start(
        std::move(first), make, 2,
        [this](std::function<void()> answer) {
          std::lock_guard lock(mutex_);
          posted_.push_back(std::move(answer));
          arrived_.notify_one();
        },
        answerWithin_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  virtual std::string where() { return (folder_ / "accounts.sqlite").string(); }

  // One call's answer, run to its end.
  template <typename Result, typename Work>
  std::optional<Result> answerOf(Work work, std::string& error) {
    // Kept apart from the answer, because a failed call also arrives as an empty result: waiting
    // for a value would then use up the whole 5 s.
    bool answered = false;
    std::optional<Result> answer;
    pool_.run(work, [&](std::optional<Result> result, const std::string& why) {
      answered = true;
      answer = result;
      error = why;
    });
    EXPECT_TRUE(runPostedUntil([&] { return answered; }));
    return answer;
  }

  // Runs what was posted, as the io thread would, until `done` or 5 s.
  template <typename Done>
  bool runPostedUntil(Done done) {
    // One deadline for the whole wait, however many answers are run on the way.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) return false;
      auto answer = std::move(posted_.front());
      posted_.pop_front();
      // The lock is given up before the answer runs, so that more answers can be posted meanwhile
      // and the answer may itself hand work to the pool.
      lock.unlock();
      answer();
    }
    return true;
  }

  fs::path folder_;
  // SetUp passes this to the pool's start, so a derived fixture has to change it before it calls
  // the base SetUp.
  std::chrono::milliseconds answerWithin_ = 300ms;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
  StoragePool pool_;  // last, so its threads stop before the rest goes
};

TEST_F(StoragePoolTest, AnswersComeBackThroughThePostFunction) {
  std::optional<bool> made;
  std::optional<std::string> failure;
  std::optional<std::vector<std::string>> names;
  pool_.run([](Store& store) { return store.createAccount("bob", "hash"); },
            [&](std::optional<bool> result, const std::string&) { made = result; });
  ASSERT_TRUE(runPostedUntil([&] { return made.has_value(); }));
  EXPECT_TRUE(*made);
  // This work returns nothing, so its result is an optional<bool> that only tells success from
  // failure. There is no account "nobody", so it comes back empty with the database's message.
  pool_.run([](Store& store) { store.createSession("d", "nobody", 5000); },
            [&](std::optional<bool> result, const std::string& error) {
              EXPECT_FALSE(result);
              failure = error;
            });
  pool_.run(
      [](Store& store) { return store.accountNames(); },
      [&](std::optional<std::vector<std::string>> result, const std::string&) { names = result; });
  // The two calls may run on different connections and finish in either order, so the wait is for
  // both.
  ASSERT_TRUE(runPostedUntil([&] { return failure && names; }));
  EXPECT_NE(failure->find("FOREIGN KEY"), std::string::npos) << *failure;
  EXPECT_EQ(*names, std::vector<std::string>{"bob"});
}

TEST_F(StoragePoolTest, ACallPastItsDeadlineFailsAndThePoolGoesOn) {
  std::optional<std::string> late;
  const auto started = std::chrono::steady_clock::now();
  pool_.run(
      [](Store&) {
        std::this_thread::sleep_for(1s);
        return true;
      },
      [&](std::optional<bool> result, const std::string& error) {
        EXPECT_FALSE(result) << "answered once, at the deadline";
        late = error;
      });
  ASSERT_TRUE(runPostedUntil([&] { return late.has_value(); }));
  // The work sleeps for 1 s and the limit is 300 ms: an answer before 900 ms can only come from
  // the deadline, not from the end of the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
  EXPECT_NE(late->find("did not answer within 300 ms"), std::string::npos) << *late;
  std::optional<bool> next;
  pool_.run([](Store& store) { return store.createAccount("eve", "hash"); },
            [&](std::optional<bool> result, const std::string&) { next = result; });
  ASSERT_TRUE(runPostedUntil([&] { return next.has_value(); }));
  EXPECT_TRUE(*next) << "the other connection answers meanwhile";
}

TEST_F(StoragePoolTest, AKeptWriteIsTriedAgainUntilItLands) {
  // Shared, so that the test and the pool's copy of the write see one count, and atomic, because
  // they read and change it on different threads.
  auto tries = std::make_shared<std::atomic<int>>(0);
  pool_.keep("the test's write", [tries](Store& store) {
    // The first two tries count 1 and 2 and throw; the third counts 3 and goes on to make the
    // account.
    if (++*tries < 3) throw StorageError("not yet");
    store.createAccount("kept", "hash");
  });
  std::optional<bool> landed;
  ASSERT_TRUE(runPostedUntil([&] {
    if (*tries < 3) return false;
    if (!landed)
      pool_.run(
          [](Store& store) { return store.passwordHash("kept").has_value(); },
          [&](std::optional<bool> result, const std::string&) { landed = result.value_or(false); });
    // A failed read is stored as false and also ends the wait, so the check below reports it
    // without waiting for the deadline.
    return landed.has_value();
  }));
  EXPECT_TRUE(*landed);
  EXPECT_EQ(*tries, 3);
}

class PostgresPoolTest : public StoragePoolTest {
 protected:
  // The base SetUp calls where(), so the address has to be known before it runs. A skip or a
  // failed assertion here returns early, and the pool is then not started.
  void SetUp() override {
    if (const auto missing = postgresMissing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    url_ = freshPostgresDatabase(error);
    ASSERT_FALSE(url_.empty()) << error;
    answerWithin_ = 5s;  // a connection made again on a busy machine
    StoragePoolTest::SetUp();
  }
  std::string where() override { return url_; }
  std::string url_;
};

// Both connections sat idle through the restart: neither may fail the call
// it is given next.
TEST_F(PostgresPoolTest, ConnectionsLeftIdleByADatabaseRestartAreMadeAgainBeforeTheNextCall) {
  std::string error;
  ASSERT_EQ(answerOf<bool>([](Store& store) { return store.createAccount("bob", "hash"); }, error),
            true)
      << error;
  ASSERT_TRUE(pausePostgres());
  ASSERT_TRUE(resumePostgres());
  for (int call = 0; call < 4; ++call) {
    // The result is an optional within an optional: the outer one is empty when the call failed,
    // the inner one when the account has no hash to give.
    const auto hash = answerOf<std::optional<std::string>>(
        [](Store& store) { return store.passwordHash("bob"); }, error);
    ASSERT_TRUE(hash.has_value()) << "call " << call << ": " << error;
    EXPECT_EQ(*hash, "hash");
  }
}

}  // namespace
