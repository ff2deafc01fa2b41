// The dedicated connection's thread: it runs the queued jobs in order, waits
// on its wake-up descriptor and on the connection's socket, hands on the
// notifications it hears, and reconnects every second while the database is
// away. Nothing here waits on the io thread, and the io thread never waits
// here.
#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "serve/core/core.h"
#include "serve/hosts/hosts.h"

namespace {

constexpr auto reconnectEvery = std::chrono::seconds(1);
// Connection settings: a connect that hangs gives up, and a database that
// stops answering a statement, or stops answering at all (the network gone
// quiet), does not hold the thread for long. Settings in the URL come after
// and may change them.
constexpr std::array<const char*, 9> settingNames = {"connect_timeout",
                                                     "application_name",
                                                     "options",
                                                     "keepalives_idle",
                                                     "keepalives_interval",
                                                     "keepalives_count",
                                                     "tcp_user_timeout",
                                                     "dbname",
                                                     nullptr};
constexpr std::array<const char*, 9> settingValues = {
    "3",    "quenmarl-serve host", "-c statement_timeout=5000", "5", "2", "2", "5000", nullptr,
    nullptr};
constexpr std::size_t urlSetting = 7;

}  // namespace

HostLink::HostLink(std::string conninfo, Handlers handlers)
    : conninfo_(std::move(conninfo)),
      handlers_(std::move(handlers)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { loop(); }) {}

HostLink::~HostLink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
    // The thread still sees stopping_ when its wait ends.
  }
  thread_.join();
  if (connection_) PQfinish(connection_);
  ::close(wake_);
}

void HostLink::run(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  const std::uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
    // The counter is full, so a wake-up is already pending.
  }
}

void HostLink::loop() {
  auto nextTry = std::chrono::steady_clock::now();
  for (;;) {
    std::deque<Job> jobs;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
      stopping = stopping_;
    }
    if (!connection_ && !stopping && std::chrono::steady_clock::now() >= nextTry) {
      connect();
      nextTry = std::chrono::steady_clock::now() + reconnectEvery;
    }
    for (auto& job : jobs) {
      job(connection_);
      if (connection_ && PQstatus(connection_) != CONNECTION_OK) drop();
    }
    if (connection_) handOnNotifications();
    if (stopping && jobs.empty()) return;
    if (jobs.empty()) waitForWork();
  }
}

void HostLink::connect() {
  auto values = settingValues;
  values[urlSetting] = conninfo_.c_str();
  connection_ = PQconnectdbParams(settingNames.data(), values.data(), 1);
  if (PQstatus(connection_) != CONNECTION_OK) {
    PQfinish(connection_);
    connection_ = nullptr;
    return;
  }
  // The server's notices (a table already there) are not news.
  PQsetNoticeProcessor(
      connection_, [](void*, const char*) {}, nullptr);
  if (!handlers_.connected(connection_)) {
    PQfinish(connection_);
    connection_ = nullptr;
  }
}

void HostLink::drop() {
  logEvent("database lost", {{"reason", PQerrorMessage(connection_)}});
  PQfinish(connection_);
  connection_ = nullptr;
  handlers_.lost();
}

void HostLink::waitForWork() {
  std::array<pollfd, 2> waits = {{{wake_, POLLIN, 0}, {-1, POLLIN, 0}}};
  if (connection_) waits[1].fd = PQsocket(connection_);
  const int timeout = connection_ ? -1 : static_cast<int>(reconnectEvery.count() * 1000);
  if (::poll(waits.data(), waits.size(), timeout) <= 0) return;
  if (waits[0].revents) {
    std::uint64_t count = 0;
    if (::read(wake_, &count, sizeof count) < 0) {
      // Nothing to read: another wait took it.
    }
  }
  if (connection_ && waits[1].revents) readNotifications();
}

void HostLink::readNotifications() {
  if (!PQconsumeInput(connection_)) return drop();
  handOnNotifications();
}

// A statement's answer may bring notifications with it, and handing them on
// runs statements: until none is left.
void HostLink::handOnNotifications() {
  for (;;) {
    std::map<std::string, std::set<std::string>> channels;
    while (PGnotify* notification = PQnotifies(connection_)) {
      channels[notification->relname].insert(notification->extra);
      PQfreemem(notification);
    }
    if (channels.empty()) return;
    for (const auto& [channel, payloads] : channels)
      handlers_.notified(connection_, channel, payloads);
    if (PQstatus(connection_) != CONNECTION_OK) return drop();
  }
}
