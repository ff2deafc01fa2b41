#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "serve/games/games.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// What the child writes to its terminal until it closes or `until` shows,
// at most a few seconds.
std::string readAll(int master, std::string_view until = {}) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline &&
         (until.empty() || out.find(until) == std::string::npos)) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t length = ::read(master, buffer, sizeof buffer);
    if (length <= 0) break;
    out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

// The exit status, or -1 when the process has not ended within 30 s: the
// status word read only once waitpid has given it (a wait that gave up used
// to read as status 0). A sandboxed game's end goes through bubblewrap, which
// can take seconds on a busy machine.
int waitFor(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return waitStatusExit(status);
    if (ended < 0 && errno != EINTR) return -1;
    ::usleep(10000);
  }
  return -1;
}

// The same game started both ways: in its sandbox and without.
class GameProcess : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string error;
    if (GetParam()) sandbox = makeSandbox(scratch.path(), error);
    ASSERT_TRUE(!GetParam() || sandbox) << error;
  }
  const Sandbox* sandboxOrNone() const { return sandbox ? &*sandbox : nullptr; }

  ScratchDir scratch;
  std::optional<Sandbox> sandbox;
};

TEST_P(GameProcess, RunsInTheFolderWithACleanEnvironmentOnAnEightyByTwentyFiveTerminal) {
  const fs::path folder = scratch.path() / "player";
  fs::create_directories(folder);
  ::setenv("SECRET_OF_THE_SERVER", "leak", 1);
  std::string error;
  // env prints the environment it was given.
  auto env = startGameProcess("/usr/bin/env", folder, 25, 80, sandboxOrNone(), error);
  ::unsetenv("SECRET_OF_THE_SERVER");
  ASSERT_TRUE(env) << error;
  EXPECT_TRUE(::fcntl(env->master, F_GETFD) & FD_CLOEXEC) << "no other game inherits it";
  winsize size{};
  ASSERT_EQ(::ioctl(env->master, TIOCGWINSZ, &size), 0);
  EXPECT_EQ(size.ws_row, 25);
  EXPECT_EQ(size.ws_col, 80);
  const std::string environment = readAll(env->master);
  ::close(env->master);
  EXPECT_EQ(waitFor(env->pid), 0) << environment;
  EXPECT_NE(environment.find("TERM=xterm-256color"), std::string::npos) << environment;
  EXPECT_NE(environment.find("LANG=C.UTF-8"), std::string::npos);
  EXPECT_NE(environment.find("HOME=" + folder.string() + "\r\n"), std::string::npos);
  EXPECT_EQ(environment.find("SECRET_OF_THE_SERVER"), std::string::npos);
}

TEST_P(GameProcess, HangUpsAndKillsReachTheGameItself) {
  struct Case {
    int signal;
    int status;
    bool noted;  // the game saw it (where a game saves)
  };
  for (const Case& each : {Case{SIGHUP, 129, true}, {SIGTERM, 143, true}, {SIGKILL, 137, false}}) {
    SCOPED_TRACE(strsignal(each.signal));
    const fs::path folder = scratch.path() / ("player-" + std::to_string(each.signal));
    fs::create_directories(folder);
    std::string error;
    auto probe = startGameProcess(QUENMARL_SANDBOX_PROBE, folder, 25, 80, sandboxOrNone(), error);
    ASSERT_TRUE(probe) << error;
    EXPECT_EQ(probe->gamePid == probe->pid, !GetParam()) << "sandboxed, bubblewrap is between";
    // Its handlers are in place once it has made its tries.
    const std::string screen = readAll(probe->master, "probe done");
    ASSERT_NE(screen.find("probe done"), std::string::npos) << screen;
    EXPECT_NE(screen.find("open descriptors: 3"), std::string::npos) << "the terminal alone";
    signalGame(probe->gamePid, each.signal);
    EXPECT_EQ(waitFor(probe->pid), each.status);
    ::close(probe->master);
    std::ifstream noted(folder / "probe-signal");
    int seen = 0;
    EXPECT_EQ(static_cast<bool>(noted >> seen), each.noted);
    if (each.noted) {
      EXPECT_EQ(seen, each.signal);
    }
  }
}

TEST_P(GameProcess, AHangUpTheGameIgnoresIsLeftToTheKill) {
  std::ofstream(scratch.path() / "probe-targets") << "hangups ignored\n";
  std::string error;
  auto probe =
      startGameProcess(QUENMARL_SANDBOX_PROBE, scratch.path(), 25, 80, sandboxOrNone(), error);
  ASSERT_TRUE(probe) << error;
  const std::string screen = readAll(probe->master, "probe done");
  ASSERT_NE(screen.find("probe done"), std::string::npos) << screen;
  signalGame(probe->gamePid, SIGHUP);
  ::usleep(200000);
  EXPECT_EQ(::waitpid(probe->pid, nullptr, WNOHANG), 0) << "still running, as it chose";
  signalGame(probe->gamePid, SIGKILL);
  EXPECT_EQ(waitFor(probe->pid), 128 + SIGKILL);
  ::close(probe->master);
}

TEST_P(GameProcess, AHangUpEndsAGameWithoutAHandlerForIt) {
  std::string error;
  // cat waits for input on its terminal and leaves the hang-up to the kernel.
  auto cat = startGameProcess("/usr/bin/cat", scratch.path(), 25, 80, sandboxOrNone(), error);
  ASSERT_TRUE(cat) << error;
  signalGame(cat->gamePid, SIGHUP);
  // First in its namespace, the sandboxed one would have dropped it.
  EXPECT_EQ(waitFor(cat->pid), GetParam() ? 128 + SIGKILL : 128 + SIGHUP);
  ::close(cat->master);
}

// The soft value of one resource in prlimit's table, as it prints it.
std::string softLimit(const std::string& table, std::string_view resource) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> columns{std::istream_iterator<std::string>(words), {}};
    if (columns.size() >= 4 && columns.front() == resource) return columns[columns.size() - 3];
  }
  return "(not shown)";
}

TEST_P(GameProcess, RunsUnderItsResourceLimits) {
  const fs::path folder = scratch.path() / "player";
  fs::create_directories(folder);
  std::string error;
  // prlimit with no process prints its own limits, the ones the game gets.
  auto prlimit = startGameProcess("/usr/bin/prlimit", folder, 25, 80, sandboxOrNone(), error);
  ASSERT_TRUE(prlimit) << error;
  const std::string table = readAll(prlimit->master);
  ::close(prlimit->master);
  EXPECT_EQ(waitFor(prlimit->pid), 0) << table;
  // A sanitizer build's games have no address-space limit: its shadow memory needs terabytes.
#if defined(__SANITIZE_ADDRESS__)
  const char* addressSpace = "unlimited";
#elif defined(__has_feature)
  const char* addressSpace = __has_feature(address_sanitizer) ? "unlimited" : "268435456";
#else
  const char* addressSpace = "268435456";
#endif
  const std::pair<std::string_view, std::string_view> expected[] = {{"AS", addressSpace},
                                                                    {"CORE", "0"},
                                                                    {"FSIZE", "16777216"},
                                                                    {"NOFILE", "64"},
                                                                    {"CPU", "86400"}};
  for (const auto& [resource, soft] : expected)
    EXPECT_EQ(softLimit(table, resource), soft) << resource << " in\n" << table;
}

INSTANTIATE_TEST_SUITE_P(SandboxedOrNot, GameProcess, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& each) {
                           return each.param ? "sandboxed" : "unsandboxed";
                         });

TEST(GameProcessStatus, ExitStatusesReadAsTheShellReportsThem) {
  std::string error;
  auto missing =
      startGameProcess("/nonexistent/game", fs::temp_directory_path(), 25, 80, nullptr, error);
  ASSERT_TRUE(missing) << error;
  EXPECT_EQ(waitFor(missing->pid), 127);
  ::close(missing->master);

  // cat waits for input on its terminal until the hang-up.
  auto sleeper = startGameProcess("/bin/cat", fs::temp_directory_path(), 25, 80, nullptr, error);
  ASSERT_TRUE(sleeper) << error;
  ::kill(sleeper->pid, SIGHUP);
  EXPECT_EQ(waitFor(sleeper->pid), 128 + SIGHUP);
  ::close(sleeper->master);
}

// A listening socket on the loopback, as the server's own.
int loopbackListener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return fd;
}

TEST(SandboxedGame, EveryWayOutThatTheProbeTriesIsShut) {
  ScratchDir scratch;
  std::string error;
  const auto sandbox = makeSandbox(scratch.path() / "data", error);
  fs::create_directories(scratch.path() / "data");
  ASSERT_TRUE(sandbox) << error;
  const fs::path folder = scratch.path() / "players/probe";
  fs::create_directories(folder);
  fs::create_directories(scratch.path() / "players/other");
  scratch.write("accounts.sqlite", "secrets");
  int port = 0;
  const int listener = loopbackListener(port);
  ASSERT_GE(listener, 0);
  std::ofstream(folder / "probe-targets")
      << "database " << (scratch.path() / "accounts.sqlite").string() << "\nfolder "
      << (scratch.path() / "players/other").string() << "\npid " << ::getpid() << "\nconnect "
      << port << "\n";

  auto probe = startGameProcess(QUENMARL_SANDBOX_PROBE, folder, 25, 80, &*sandbox, error);
  ASSERT_TRUE(probe) << error;
  const std::string screen = readAll(probe->master, "probe done");
  ::kill(probe->gamePid, SIGKILL);
  ::close(probe->master);
  ::waitpid(probe->pid, nullptr, 0);
  ::close(listener);
  EXPECT_NE(screen.find("probe done: 7 of 7 refused"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("NOT REFUSED"), std::string::npos) << screen;
  // Not merely broken: its own folder is its own, and it is the first
  // process of a namespace of its own.
  EXPECT_NE(screen.find("own folder writable: yes"), std::string::npos) << screen;
  EXPECT_NE(screen.find("pid 1, no new privileges 1"), std::string::npos) << screen;
  // The terminal alone: neither the filter's file nor the info pipe.
  EXPECT_NE(screen.find("open descriptors: 3"), std::string::npos) << screen;
}

TEST(SandboxedGame, TheTrialRunSaysWhyTheSandboxCannotRun) {
  ScratchDir scratch;
  fs::create_directories(scratch.path() / "data");
  std::string error;
  auto sandbox = makeSandbox(scratch.path() / "data", error);
  ASSERT_TRUE(sandbox) << error;
  EXPECT_TRUE(tryGameProcess(QUENMARL_SANDBOX_PROBE, scratch.path(), &*sandbox, error)) << error;

  struct Case {
    const char* what;
    fs::path bubblewrap;
    fs::path data;
    const char* reason;
  };
  for (const Case& each : {
           Case{"bubblewrap missing", "/nonexistent/bwrap", scratch.path() / "data",
                "the sandbox did not start"},
           Case{"data missing", sandbox->fixedArguments.front(), "/nonexistent/data",
                "/nonexistent/data"},
       }) {
    SCOPED_TRACE(each.what);
    auto broken = makeSandbox(each.data, error);
    ASSERT_TRUE(broken) << error;
    broken->fixedArguments.front() = each.bubblewrap.string();
    error.clear();
    EXPECT_FALSE(tryGameProcess(QUENMARL_SANDBOX_PROBE, scratch.path(), &*broken, error));
    EXPECT_NE(error.find(each.reason), std::string::npos) << error;
  }
}

}  // namespace
