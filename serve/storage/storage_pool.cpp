// The pool's threads: each takes the next call, runs it on its own
// connection and hands the answer back; one more thread fails the calls
// that waited too long. Writes kept for later wait in `retries_` and are
// tried again whenever a thread has nothing else to do.
#include "serve/core/core.h"
#include "serve/storage/storage.h"

using Clock = std::chrono::steady_clock;

void StoragePool::start(std::unique_ptr<Store> first, StoreMaker make, int connections, Post post,
                        std::chrono::milliseconds answerWithin) {
  make_ = std::move(make);
  post_ = std::move(post);
  answerWithin_ = answerWithin;
  threads_.emplace_back([this, store = std::move(first)]() mutable { work(std::move(store)); });
  for (int i = 1; i < connections; ++i) threads_.emplace_back([this] { work(nullptr); });
  threads_.emplace_back([this] { watch(); });
}

StoragePool::~StoragePool() { stop(); }

void StoragePool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  deadlineWake_.notify_all();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  while (!closing_.empty()) closing_.pop_back();
  for (auto* jobs : {&queue_, &retries_})
    for (Job& job : *jobs) {
      if (!job.kept.empty())
        logEvent("database write lost", {{"write", job.kept}, {"reason", "the server stopped"}});
      else if (job.fail)
        job.fail("the server is stopping");
    }
  queue_.clear();
  retries_.clear();
}

void StoragePool::submit(Job job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    if (job.fail) job.fail("the server is stopping");
    return;
  }
  if (job.pending) deadlines_.emplace(job.deadline, job.pending);
  queue_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
  deadlineWake_.notify_one();
}

void StoragePool::keep(std::string what, std::function<void(Store&)> write) {
  submit({std::move(write), nullptr, nullptr, Clock::time_point::max(), std::move(what), 0});
}

void StoragePool::work(std::unique_ptr<Store> store) {
  Clock::time_point failedAt{};
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, retryEvery, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    std::deque<Job>& from = queue_.empty() ? retries_ : queue_;
    if (from.empty()) continue;
    Job job = std::move(from.front());
    from.pop_front();
    lock.unlock();
    const auto error = runJob(job, store, failedAt);
    if (!job.kept.empty()) told(job, error);
    lock.lock();
    if (error && !job.kept.empty()) retries_.push_back(std::move(job));
  }
  // Closed one after another once every thread is done: SQLite's last
  // connection to close then checkpoints and removes its -wal and -shm.
  closing_.push_back(std::move(store));
}

// A kept write is logged when it first fails and when it lands at last.
void StoragePool::told(Job& job, const std::optional<std::string>& error) {
  if (error && job.tries++ == 0)
    post_([what = job.kept, reason = *error] {
      logEvent("database write kept for later", {{"write", what}, {"reason", reason}});
    });
  else if (!error && job.tries > 0)
    post_([what = job.kept] { logEvent("database write landed", {{"write", what}}); });
}

// Why the call failed, or none.
std::optional<std::string> StoragePool::runJob(Job& job, std::unique_ptr<Store>& store,
                                               Clock::time_point& failedAt) {
  if (job.pending && job.pending->answered()) return std::nullopt;  // failed at its deadline
  if (store && !store->healthy()) store.reset();
  std::string error = "the database is unreachable";
  // A call someone waits for always tries to connect; only the background
  // retries of kept writes wait a while after a failed attempt.
  if (!store && (job.pending || Clock::now() - failedAt >= retryEvery)) {
    store = make_(error);
    failedAt = store ? Clock::time_point{} : Clock::now();
  }
  if (store) {
    try {
      job.work(*store);
      return std::nullopt;
    } catch (const StorageError& failure) {
      error = failure.what();
      if (!store->healthy()) store.reset();
    }
  }
  if (job.fail) job.fail(error);
  return error;
}

void StoragePool::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (deadlines_.empty()) {
      deadlineWake_.wait(lock);
      continue;
    }
    const auto first = deadlines_.begin();
    if (Clock::now() < first->first) {
      deadlineWake_.wait_until(lock, first->first);
      continue;
    }
    const auto pending = first->second.lock();
    deadlines_.erase(first);
    if (!pending || pending->answered()) continue;
    lock.unlock();
    pending->fail("the database did not answer within " + std::to_string(answerWithin_.count()) +
                  " ms");
    lock.lock();
  }
}
