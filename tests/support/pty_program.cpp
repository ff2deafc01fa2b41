// Starting a program on a pseudo-terminal, writing to it, and reading what
// it sends into the screen model.
#include "support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "support/process_activity.h"

extern char** environ;

namespace {

// Variables that would change the program's terminal or language are not inherited, so a run does
// not depend on the shell that started it. The '=' belongs to each name: "LANG=" does not match
// "LANGUAGE=".
bool replacedVariable(std::string_view entry) {
  for (std::string_view name :
       {"TERM=", "LANG=", "LINES=", "COLUMNS=", "ESCDELAY=", "TERMINFO=", "TERMCAP="})
    if (entry.starts_with(name)) return true;
  return entry.starts_with("LC_") || entry.starts_with("NCURSES");
}

void setCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

PtySession::PtySession(const std::string& program, const std::filesystem::path& workDir,
                       int columns, int rows)
    : PtySession(program, workDir, PtyOptions{{}, {}, columns, rows}) {}

PtySession::PtySession(const std::string& program, const std::filesystem::path& workDir,
                       const PtyOptions& options)
    : screen_(options.columns, options.rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // The program gets the terminal through the dup2 copies on 0, 1 and 2, which do not carry this
  // flag; the two originals close at execve.
  setCloseOnExec(master_);
  setCloseOnExec(slave_);
  // With a full input buffer a write now fails with EAGAIN, and `send` can wait in poll instead of
  // getting stuck.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &modesBefore_);

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!replacedVariable(*entry)) environment.emplace_back(*entry);
  environment.insert(environment.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  for (const std::string& entry : options.environment) {
    // Entries have the form NAME=value. Keeping the '=' lets "TERM=vt100" replace TERM but leave a
    // TERMINFO entry alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& old) { return old.starts_with(name); });
    environment.push_back(entry);
  }
  std::vector<char*> envp;
  // These pointers reach into the strings of `environment`, which must not change or move until
  // execve.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string directory = workDir.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // has to come before the ioctl.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals survive execve, so both are put back to their defaults
    // here.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGWINCH, SIGCHLD})
      std::signal(signalNumber, SIG_DFL);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    // SIGKILL cannot be caught or ignored, so the blocking wait after it comes to an end and no
    // zombie is left.
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::send(std::string_view bytes) {
  // Raises the total the program will have read once it has taken this input. The larger figure
  // covers earlier keys still unread: with 1000 bytes read and 1002 expected, sending 3 gives
  // 1005. It is worked out before the write, since the program may read at once.
  if (std::optional<Activity> now = activityOf(pid_))
    bytesToRead_ = std::max(bytesToRead_, now->bytesRead) + bytes.size();
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
    } else {
      pollfd ready{master_, POLLOUT, 0};
      poll(&ready, 1, 100);
    }
  }
}

void PtySession::sendKey(TerminalKey key) {
  // Cursor keys have two encodings, and the choice follows the output fed to the screen model so
  // far.
  send(keySequence(key, screen_.applicationCursorKeys()));
}

void PtySession::resize(int columns, int rows) {
  // What the program sent for the old size is shown at the old size.
  while (pump(std::chrono::milliseconds(0))) {
  }
  screen_.resize(columns, rows);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The count is taken before the ioctl: the program may wake and sleep again at once, and a later
  // count would include that sleep and ask for one more.
  std::optional<Activity> now = activityOf(pid_);
  ioctl(master_, TIOCSWINSZ, &size);
  // The change of size wakes the program; it is idle once it sleeps again.
  if (now) sleepsToPass_ = std::max(sleepsToPass_, now->sleeps + 1);
}

void PtySession::signal(int signalNumber) { kill(pid_, signalNumber); }

bool PtySession::pump(std::chrono::milliseconds timeout) {
  pollfd ready{master_, POLLIN, 0};
  const int result = poll(&ready, 1, static_cast<int>(timeout.count()));
  // False covers a timeout, an error and a hang-up alike, so it does not prove that the program
  // has ended.
  if (result <= 0 || (ready.revents & POLLIN) == 0) return false;
  char buffer[65536];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  return true;
}

void PtySession::reap(bool wait) {
  // A child can be waited for only once; after that its number may belong to another process.
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t result;
  do {
    // Without `wait`, a child still running gives 0 and nothing is stored.
    result = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) {
    exited_ = true;
    status_ = status;
  }
}

// Means something only once `reap` has stored a status. Death by a signal comes out negative:
// SIGKILL gives -9, and SIGSEGV with a core dump gives -(11 + 128) = -139.
int PtySession::exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -status_; }

termios PtySession::modes() const {
  termios modes{};
  // The parent keeps its own slave descriptor open, so the modes can still be read after the
  // program has gone.
  tcgetattr(slave_, &modes);
  return modes;
}
