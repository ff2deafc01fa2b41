// What a sandboxed game sees and may do, as bubblewrap's argument list: its
// own user, process, IPC, host name and network namespaces (no network at
// all), the libraries, the game and the shipped data read-only, its player
// folder the one writable path, a private /tmp, and the syscall filter.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

// Debian's bubblewrap.
constexpr const char* bubblewrap = "/usr/bin/bwrap";

// No --new-session: the game's pseudo-terminal stays its controlling
// terminal. It is the game's alone, so nothing outside reads what the game
// could push into it. --as-pid-1: the game is its namespace's first process,
// so the pid bubblewrap reports is the game's and signals reach it (the game
// has handlers for the hang-ups; a kill reaches any first process).
constexpr std::array<const char*, 8> namespaceArguments = {
    "--unshare-user", "--disable-userns", "--unshare-pid",     "--unshare-ipc",
    "--unshare-uts",  "--unshare-net",    "--die-with-parent", "--as-pid-1"};

// What a dynamically linked program on a terminal reads: the loader and the
// libraries, the loader's cache and the terminal descriptions. Each one that
// the system has is shown read-only, or as the same link where it is one.
constexpr std::array<const char*, 9> systemPaths = {
    "/usr/lib", "/usr/lib64",       "/usr/lib32",          "/lib",         "/lib64",
    "/lib32",   "/etc/ld.so.cache", "/usr/share/terminfo", "/etc/terminfo"};

void addSystemPaths(std::vector<std::string>& arguments) {
  for (const char* path : systemPaths) {
    struct stat status {};
    if (::lstat(path, &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      std::error_code code;
      const fs::path target = fs::read_symlink(path, code);
      if (!code) arguments.insert(arguments.end(), {"--symlink", target.string(), path});
    } else {
      arguments.insert(arguments.end(), {"--ro-bind", path, path});
    }
  }
}

}  // namespace

std::optional<Sandbox> makeSandbox(const fs::path& data, std::string& error) {
  auto filter = gameSyscallFilter(error);
  if (!filter) return std::nullopt;
  Sandbox sandbox{{}, std::move(*filter)};
  auto& arguments = sandbox.fixedArguments;
  arguments.emplace_back(bubblewrap);
  arguments.insert(arguments.end(), namespaceArguments.begin(), namespaceArguments.end());
  addSystemPaths(arguments);
  arguments.insert(arguments.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp",
                                     "--ro-bind", data.string(), data.string()});
  return sandbox;
}

std::vector<std::string> sandboxArguments(const Sandbox& sandbox, const fs::path& game,
                                          const fs::path& folder, int filterFd, int infoFd) {
  std::vector<std::string> arguments = sandbox.fixedArguments;
  arguments.insert(arguments.end(), {"--ro-bind", game.string(), game.string(), "--bind",
                                     folder.string(), folder.string(), "--chdir", folder.string(),
                                     "--seccomp", std::to_string(filterFd), "--info-fd",
                                     std::to_string(infoFd), "--", game.string()});
  return arguments;
}
