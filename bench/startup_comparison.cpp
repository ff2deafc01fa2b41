// Runs the start-up driver, a small program of its own, and reads its
// figures: the bench's own process is large, and a timer around its own fork
// would count that fork in both programs' times.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "bench/bench.h"

namespace {

// The driver's standard output, read to its end; false when it could not be
// started or failed.
bool runDriver(const std::vector<std::string>& arguments, std::string& output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      break;
  }
  close(pipeEnds[0]);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

StartupComparison compareStartup(const std::string& game, const std::filesystem::path& workDir,
                                 int pairs) {
  StartupComparison comparison;
  std::string output;
  if (!runDriver({QUENMARL_STARTUP_DRIVER, game, QUENMARL_BARE_CURSES, workDir.string(),
                  std::to_string(pairs)},
                 output)) {
    comparison.failure = "the start-up driver failed";
    return comparison;
  }
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::vector<double>* times = name == "game-ms"   ? &comparison.gameMillis
                                 : name == "bare-ms" ? &comparison.bareMillis
                                                     : nullptr;
    for (double value = 0; times != nullptr && fields >> value;) times->push_back(value);
    long kilobytes = 0;
    if (times == nullptr && fields >> kilobytes) {
      if (name == "game-kib") comparison.gameKilobytes = kilobytes;
      if (name == "bare-kib") comparison.bareKilobytes = kilobytes;
      if (name == "driver-kib") comparison.driverKilobytes = kilobytes;
    }
  }
  comparison.ok = static_cast<int>(comparison.gameMillis.size()) == pairs &&
                  comparison.bareMillis.size() == comparison.gameMillis.size() &&
                  comparison.bareKilobytes > 0;
  if (!comparison.ok) comparison.failure = "the start-up driver's figures were incomplete";
  return comparison;
}
