#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "serve/games/games.h"

namespace {

struct Limit {
  int resource;
  rlim_t value;
};

// What one game may use: no core dumps, small files (a save is a few hundred
// bytes), few descriptors, and a day of processor time for a runaway loop.
constexpr std::array<Limit, 4> gameLimits = {{
    {RLIMIT_CORE, 0},
    {RLIMIT_FSIZE, 16u << 20},
    {RLIMIT_NOFILE, 64},
    {RLIMIT_CPU, 24 * 3600},
}};

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeGame(const char* folder, char* const argv[], char* const envp[]) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD}) ::signal(signal, SIG_DFL);
  for (const Limit& limit : gameLimits) {
    const rlimit value{limit.value, limit.value};
    setrlimit(limit.resource, &value);
  }
  ::close_range(3, ~0u, 0);
  if (::chdir(folder) == 0) ::execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

std::optional<GameProcess> startGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, std::string& error) {
  // Everything the child needs is made before the fork.
  const std::string program = game.string();
  const std::string folderText = folder.string();
  const std::string home = "HOME=" + folderText;
  std::array<std::string, 5> environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                            "PATH=/usr/bin:/bin", home};
  std::array<char*, 6> envp{};
  for (std::size_t i = 0; i < environment.size(); ++i) envp[i] = environment[i].data();
  std::array<char*, 2> argv = {const_cast<char*>(program.c_str()), nullptr};

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) becomeGame(folderText.c_str(), argv.data(), envp.data());
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  return GameProcess{pid, master};
}

int waitStatusExit(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}
