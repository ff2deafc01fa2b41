#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

// Everything the child writes to its terminal until it closes, at most a few
// seconds.
std::string readAll(int master) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t length = ::read(master, buffer, sizeof buffer);
    if (length <= 0) break;
    out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

int waitFor(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  return waitStatusExit(status);
}

TEST(GameProcess, RunsInTheFolderWithACleanEnvironmentOnAnEightyByTwentyFiveTerminal) {
  const fs::path folder = fs::temp_directory_path() / ("serve-process-" + std::to_string(getpid()));
  fs::create_directories(folder);
  ::setenv("SECRET_OF_THE_SERVER", "leak", 1);
  std::string error;
  // env prints the environment it was given.
  auto env = startGameProcess("/usr/bin/env", folder, 25, 80, error);
  ASSERT_TRUE(env) << error;
  EXPECT_TRUE(::fcntl(env->master, F_GETFD) & FD_CLOEXEC) << "no other game inherits it";
  winsize size{};
  ASSERT_EQ(::ioctl(env->master, TIOCGWINSZ, &size), 0);
  EXPECT_EQ(size.ws_row, 25);
  EXPECT_EQ(size.ws_col, 80);
  const std::string environment = readAll(env->master);
  ::close(env->master);
  EXPECT_EQ(waitFor(env->pid), 0);
  EXPECT_NE(environment.find("TERM=xterm-256color"), std::string::npos) << environment;
  EXPECT_NE(environment.find("LANG=C.UTF-8"), std::string::npos);
  EXPECT_NE(environment.find("HOME=" + folder.string() + "\r\n"), std::string::npos);
  EXPECT_EQ(environment.find("SECRET_OF_THE_SERVER"), std::string::npos);

  ::unsetenv("SECRET_OF_THE_SERVER");
  fs::remove_all(folder);
}

TEST(GameProcess, ExitStatusesReadAsTheShellReportsThem) {
  std::string error;
  auto missing = startGameProcess("/nonexistent/game", fs::temp_directory_path(), 25, 80, error);
  ASSERT_TRUE(missing) << error;
  EXPECT_EQ(waitFor(missing->pid), 127);
  ::close(missing->master);

  // cat waits for input on its terminal until the hang-up.
  auto sleeper = startGameProcess("/bin/cat", fs::temp_directory_path(), 25, 80, error);
  ASSERT_TRUE(sleeper) << error;
  ::kill(sleeper->pid, SIGHUP);
  EXPECT_EQ(waitFor(sleeper->pid), 128 + SIGHUP);
  ::close(sleeper->master);
}

}  // namespace
