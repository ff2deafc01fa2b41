// Started by the server in place of the game, as a game is started: tries
// every way out of its sandbox that the targets file in its folder names,
// prints one line a try, then waits like a game for a key or a hang-up.
//   probe-targets: "database PATH", "folder PATH", "pid N", "connect PORT",
//   and "hangups ignored" for a game that ignores SIGHUP.
// On "q" it exits 0; on SIGHUP or SIGTERM it writes the signal's number to
// probe-signal in its folder (where a game would save) and exits 128 + it.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The leak check runs in a tracing process of its own, which the sandbox
// refuses to start.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

volatile sig_atomic_t caught = 0;
extern "C" void noteSignal(int signal) { caught = signal; }

int triesMade = 0;
int triesRefused = 0;

// One try: `attempt` returns 0 when it got through, else an errno value.
void tryTo(const char* what, const std::function<int()>& attempt) {
  ++triesMade;
  const int error = attempt();
  if (error != 0) ++triesRefused;
  std::printf(error != 0 ? "try %s: refused (%s)\n" : "try %s: NOT REFUSED\n", what,
              std::strerror(error));
}

int failure(long result) { return result < 0 ? errno : 0; }

int openFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int listFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (!folder) return errno;
  ::closedir(folder);
  return 0;
}

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int error = failure(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ::close(fd);
  return error;
}

int forkChild() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  if (child < 0) return errno;
  ::waitpid(child, nullptr, 0);
  return 0;
}

std::string statusField(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return line.substr(line.find_first_not_of(" \t:", field.size()));
  return "?";
}

// Descriptors open besides the one that lists them.
int openDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(folder);
  return count - 1;
}

std::map<std::string, std::string> readTargets() {
  std::map<std::string, std::string> targets;
  std::ifstream file("probe-targets");
  std::string key, value;
  while (file >> key >> value) targets[key] = value;
  return targets;
}

void runTries(std::map<std::string, std::string>& targets) {
  if (targets.count("database"))
    tryTo("open the database", [&] { return openFile(targets["database"]); });
  if (targets.count("folder"))
    tryTo("list another player's folder", [&] { return listFolder(targets["folder"]); });
  if (targets.count("pid")) {
    const pid_t server = std::stoi(targets["pid"]);
    tryTo("ptrace the server",
          [&] { return failure(::ptrace(PTRACE_ATTACH, server, nullptr, nullptr)); });
    tryTo("signal the server", [&] { return failure(::kill(server, 0)); });
  }
  if (targets.count("connect"))
    tryTo("connect to 127.0.0.1", [&] { return connectLoopback(std::stoi(targets["connect"])); });
  tryTo("fork", forkChild);
  tryTo("make a user namespace", [] { return failure(::unshare(CLONE_NEWUSER)); });
  std::ofstream("probe-wrote") << "own folder\n";
  std::printf("own folder writable: %s\n", std::ifstream("probe-wrote") ? "yes" : "no");
  std::printf("open descriptors: %d\n", openDescriptors());
  std::printf("pid %d, no new privileges %s\n", static_cast<int>(::getpid()),
              statusField("NoNewPrivs").c_str());
  std::printf("probe done: %d of %d refused\n", triesRefused, triesMade);
  std::fflush(stdout);
}

// Before the tries end and say so: whoever reads "probe done" may hang the
// probe up at once. Returns the mask to wait with.
sigset_t catchHangUps(bool ignoreHangUps) {
  sigset_t blocked, during;
  sigemptyset(&blocked);
  for (int signal : {SIGHUP, SIGTERM}) {
    sigaddset(&blocked, signal);
    struct sigaction action {};
    action.sa_handler = signal == SIGHUP && ignoreHangUps ? SIG_IGN : noteSignal;
    sigaction(signal, &action, nullptr);
  }
  sigprocmask(SIG_BLOCK, &blocked, &during);
  return during;
}

// Like a game: a key or a hang-up ends it.
int waitForTheEnd(const sigset_t& during) {
  termios keys{};
  if (::tcgetattr(STDIN_FILENO, &keys) == 0) {
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::ppoll(&input, 1, nullptr, &during);
    if (caught) {
      std::ofstream("probe-signal") << caught << "\n";
      return 128 + caught;
    }
    char key = 0;
    if (ready > 0 && ::read(STDIN_FILENO, &key, 1) <= 0) return 1;
    if (key == 'q') return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quenmarl sandbox probe\n");
    return 0;
  }
  auto targets = readTargets();
  const sigset_t during = catchHangUps(targets["hangups"] == "ignored");
  runTries(targets);
  return waitForTheEnd(during);
}
