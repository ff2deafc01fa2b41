#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>

#include "serve/core/core.h"
#include "serve/games/games.h"

namespace {

struct Limit {
  int resource;
  rlim_t value;
};

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a sanitizer build gives its games no address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSpaceLimited = false;
#elif defined(__has_feature)
constexpr bool addressSpaceLimited = !__has_feature(address_sanitizer);
#else
constexpr bool addressSpaceLimited = true;
#endif

// What one game may use: no core dumps, small files (a save is a few hundred
// bytes), few descriptors, a day of processor time for a runaway loop, and
// far more address space than the game's few megabytes.
constexpr std::array<Limit, 5> gameLimits = {{
    {RLIMIT_CORE, 0},
    {RLIMIT_FSIZE, 16u << 20},
    {RLIMIT_NOFILE, 64},
    {RLIMIT_CPU, 24 * 3600},
    {RLIMIT_AS, addressSpaceLimited ? rlim_t{256u << 20} : RLIM_INFINITY},
}};

// The most of bubblewrap's own message a refusal quotes.
constexpr std::size_t messageLimit = 400;

// Descriptors the child keeps for bubblewrap: the filter and the info pipe.
struct KeptFiles {
  int filter = -1;
  int info = -1;
};

// Closes every descriptor from 3 up but the kept ones, which stay open
// across exec.
void closeAllBut(KeptFiles kept) {
  int low = std::min(kept.filter, kept.info);
  int high = std::max(kept.filter, kept.info);
  if (low < 0) low = high;
  unsigned next = 3;
  for (int fd : {low, high}) {
    if (fd < 3 || static_cast<unsigned>(fd) < next) continue;
    if (static_cast<unsigned>(fd) > next) ::close_range(next, static_cast<unsigned>(fd) - 1, 0);
    ::fcntl(fd, F_SETFD, 0);
    next = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(next, ~0u, 0);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeGame(const char* folder, char* const argv[], char* const envp[],
                             KeptFiles kept) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD}) ::signal(signal, SIG_DFL);
  for (const Limit& limit : gameLimits) {
    const rlimit value{limit.value, limit.value};
    setrlimit(limit.resource, &value);
  }
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  closeAllBut(kept);
  if (::chdir(folder) == 0) ::execve(argv[0], argv, envp);
  _exit(127);
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// What a failed start printed on its terminal, shown safely.
std::string terminalOutput(int master, std::chrono::steady_clock::duration wait) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (out.size() < messageLimit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
    char buffer[512];
    const ssize_t length = ::read(master, buffer, sizeof buffer);
    if (length <= 0) break;
    out.append(buffer, static_cast<std::size_t>(length));
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return quotedText(out.substr(0, messageLimit), false);
}

// Bubblewrap's report on the info pipe, read until it closes the pipe; empty
// when it ended or took too long without one.
std::string sandboxReport(int info) {
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + sandboxStartTime;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{info, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[512];
    const ssize_t length = ::read(info, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return report;
    report.append(buffer, static_cast<std::size_t>(length));
  }
}

// The sandbox's descriptors, made by the parent: the filter in a memory file
// for bubblewrap to read, and the pipe it tells the pid on.
bool makeSandboxFiles(const Sandbox& sandbox, KeptFiles& child, int& infoRead, std::string& error) {
  child.filter = ::memfd_create("quenmarl-syscall-filter", MFD_CLOEXEC);
  int pipe[2] = {-1, -1};
  const bool made = child.filter >= 0 && ::pipe2(pipe, O_CLOEXEC) == 0;
  const auto& program = sandbox.syscallFilter;
  if (made && ::pwrite(child.filter, program.data(), program.size(), 0) ==
                  static_cast<ssize_t>(program.size())) {
    infoRead = pipe[0];
    child.info = pipe[1];
    return true;
  }
  error = errnoText("the sandbox's files");
  for (int fd : {child.filter, pipe[0], pipe[1]})
    if (fd >= 0) ::close(fd);
  return false;
}

std::optional<SpawnedGame> spawnGame(const std::filesystem::path& game,
                                     const std::filesystem::path& folder,
                                     const std::vector<std::string>& gameArguments, int rows,
                                     int columns, const Sandbox* sandbox, std::string& error) {
  // Everything the child needs is made before the fork.
  KeptFiles kept;
  int infoRead = -1;
  if (sandbox && !makeSandboxFiles(*sandbox, kept, infoRead, error)) return std::nullopt;
  std::vector<std::string> arguments =
      sandbox ? sandboxArguments(*sandbox, game, folder, kept.filter, kept.info)
              : std::vector<std::string>{game.string()};
  arguments.insert(arguments.end(), gameArguments.begin(), gameArguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string folderText = folder.string();
  const std::string home = "HOME=" + folderText;
  std::array<std::string, 5> environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                            "PATH=/usr/bin:/bin", home};
  std::array<char*, 6> envp{};
  for (std::size_t i = 0; i < environment.size(); ++i) envp[i] = environment[i].data();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) becomeGame(folderText.c_str(), argv.data(), envp.data(), kept);
  if (pid < 0) error = errnoText("forkpty");
  for (int fd : {kept.filter, kept.info})
    if (fd >= 0) ::close(fd);
  if (pid < 0) {
    if (infoRead >= 0) ::close(infoRead);
    return std::nullopt;
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  return SpawnedGame{{pid, pid, master}, infoRead};
}

// Sandboxed, the game's own pid is bubblewrap's to tell.
bool learnGamePid(SpawnedGame& started, std::string& error) {
  if (started.infoRead < 0) return true;
  started.process.gamePid = reportedGamePid(sandboxReport(started.infoRead));
  ::close(started.infoRead);
  started.infoRead = -1;
  if (started.process.gamePid > 0) return true;
  error = abandonSandboxStart(started.process);
  return false;
}

// The line `field` of /proc/PID/status, after its name; empty when absent.
std::string statusField(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return line.substr(field.size() + 1);
  return {};
}

// Whether `signal` is in a signal mask line of /proc/PID/status (SigCgt...).
bool inMask(pid_t pid, std::string_view field, int signal) {
  std::string mask = statusField(pid, field);
  mask.erase(0, mask.find_first_not_of(" \t"));
  unsigned long long bits = 0;
  const auto [end, code] = std::from_chars(mask.data(), mask.data() + mask.size(), bits, 16);
  return code == std::errc() && (bits & (1ull << (signal - 1))) != 0;
}

// The first process of a namespace that leaves `signal` to its default: the
// kernel drops the signal where it would end any other process. (A signal
// the game ignores stays ignored.)
bool dropsSignal(pid_t pid, int signal) {
  const std::string namespacePids = statusField(pid, "NSpid");
  const auto last = namespacePids.find_last_not_of("0123456789");
  if (last == std::string::npos || namespacePids.substr(last + 1) != "1") return false;
  return !inMask(pid, "SigCgt", signal) && !inMask(pid, "SigIgn", signal);
}

}  // namespace

pid_t reportedGamePid(std::string_view report) {
  constexpr std::string_view key = "\"child-pid\":";
  const auto at = report.find(key);
  if (at == std::string::npos) return -1;
  std::size_t start = at + key.size();
  while (start < report.size() && report[start] == ' ') ++start;
  pid_t pid = -1;
  const auto [end, code] =
      std::from_chars(report.data() + start, report.data() + report.size(), pid);
  return code == std::errc() && pid > 0 ? pid : -1;
}

// Reaped with every other child; it is no game's.
std::string abandonSandboxStart(const GameProcess& process) {
  std::string error = "the sandbox did not start: " +
                      terminalOutput(process.master, std::chrono::milliseconds(200));
  ::kill(process.pid, SIGKILL);
  ::close(process.master);
  return error;
}

std::optional<SpawnedGame> spawnGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, const Sandbox* sandbox,
                                            std::string& error) {
  return spawnGame(game, folder, {}, rows, columns, sandbox, error);
}

void signalGame(pid_t pid, int signal) { ::kill(pid, dropsSignal(pid, signal) ? SIGKILL : signal); }

std::optional<GameProcess> startGameProcess(const std::filesystem::path& game,
                                            const std::filesystem::path& folder, int rows,
                                            int columns, const Sandbox* sandbox,
                                            std::string& error) {
  auto started = spawnGame(game, folder, {}, rows, columns, sandbox, error);
  if (!started || !learnGamePid(*started, error)) return std::nullopt;
  return started->process;
}

bool tryGameProcess(const std::filesystem::path& game, const std::filesystem::path& folder,
                    const Sandbox* sandbox, std::string& error) {
  auto started = spawnGame(game, folder, {"--version"}, 25, 80, sandbox, error);
  if (!started) return false;
  if (!learnGamePid(*started, error)) {
    ::waitpid(started->process.pid, nullptr, 0);
    return false;
  }
  const std::string output = terminalOutput(started->process.master, sandboxStartTime);
  ::close(started->process.master);
  int status = 0;
  ::waitpid(started->process.pid, &status, 0);
  if (waitStatusExit(status) != 0)
    error = "exit status " + std::to_string(waitStatusExit(status)) + ": " + output;
  return waitStatusExit(status) == 0;
}

int waitStatusExit(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}
