/*
 * Runs a private PostgreSQL server out of a temporary folder by forking the server's own
 * command-line tools. The constructor settles the folder, the user to run as and where the tools
 * are. After that start() creates the data directory once and launches the server, while stop()
 * halts it and leaves the data, so the two can alternate on one cluster. Both go through
 * runTool(), and a non-empty url_ marks a server that start() brought up.
 */
#include "pg_test_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Debian keeps the server's tools out of PATH, under its major version.
fs::path postgresBinaries() {
  std::error_code code;
  if (fs::exists("/usr/lib/postgresql", code))
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", code))
      if (fs::exists(entry.path() / "bin/pg_ctl", code)) return entry.path() / "bin";
  return {};
}

// The zeroed sin_port asks the kernel to pick an unused port, which getsockname() reads back; the
// result is 0 when either call fails.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

PgTestCluster::PgTestCluster() {
  std::string pattern = (fs::temp_directory_path() / "quenmarl-pg-XXXXXX").string();
  if (::mkdtemp(pattern.data())) folder_ = pattern;
  // Only root switches user; otherwise uid_ and gid_ stay unused. The tools must write in the
  // folder as the new user, so a failed chown empties folder_ and start() reports it.
  if (::geteuid() == 0) {
    if (const passwd* nobody = ::getpwnam("nobody")) {
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
      if (::chown(folder_.c_str(), uid_, gid_) != 0) folder_.clear();
    }
  }
  binaries_ = postgresBinaries();
}

PgTestCluster::~PgTestCluster() {
  // The server works in this folder, so it has to be down before the folder goes.
  stop();
  std::error_code code;
  if (!folder_.empty()) fs::remove_all(folder_, code);
}

bool PgTestCluster::runTool(const std::string& tool, const std::vector<std::string>& arguments) {
  const std::string path = (binaries_ / tool).string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups and gid go first: once setuid() has given up root, the process may no longer change
    // them.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
      ::_exit(126);
    if (::chdir(folder_.c_str()) != 0) ::_exit(126);
    // What the tools say goes to the cluster's own log, not the test's.
    const int log = ::open("tools.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork, a tool killed by a signal and a non-zero exit, 126 and 127 from the child
  // included, all count as failure.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool PgTestCluster::start(std::string& error) {
  if (binaries_.empty()) {
    error = "PostgreSQL is not installed (Debian: postgresql)";
    return false;
  }
  if (folder_.empty()) {
    error = "no scratch folder for the cluster";
    return false;
  }
  const std::string data = (folder_ / "data").string();
  // Done once per cluster, so a later start() finds the same data and the same port, and the URL
  // comes out unchanged.
  if (!made_) {
    if (!runTool("initdb", {"-D", data, "-U", "quenmarl", "--auth=trust", "-E", "UTF8", "--no-sync",
                            "--no-instructions"})) {
      error = "initdb failed";
      return false;
    }
    made_ = true;
    port_ = freeLoopbackPort();
  }
  // -k puts the Unix socket in the scratch folder, where the unprivileged user may write; fsync
  // can be off because the data is disposable.
  const std::string options = "-c listen_addresses=127.0.0.1 -c fsync=off -p " +
                              std::to_string(port_) + " -k " + folder_.string();
  if (!runTool("pg_ctl", {"-D", data, "-l", (folder_ / "log").string(), "-o", options, "-w", "-t",
                          "30", "start"})) {
    error = "pg_ctl start failed; see " + (folder_ / "log").string();
    return false;
  }
  url_ = "postgresql://quenmarl@127.0.0.1:" + std::to_string(port_) + "/postgres";
  return true;
}

bool PgTestCluster::stop() {
  // Clearing url_ first makes a second stop(), such as the destructor's, return at once.
  if (!made_ || url_.empty()) return true;
  url_.clear();
  return runTool("pg_ctl", {"-D", (folder_ / "data").string(), "-m", "fast", "-w", "stop"});
}
