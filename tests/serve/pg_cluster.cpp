/*
 * Runs a private PostgreSQL cluster for the test program, in a temporary folder and on a loopback
 * port of its own. The first call that needs it creates and starts the cluster; each test then
 * gets a new database inside it. A failed setup is remembered as a text, which callers receive
 * instead of a URL. Pausing and resuming keep the folder and port, so URLs handed out earlier stay
 * valid.
 */
#include "serve/pg_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "serve/storage/storage.h"

namespace fs = std::filesystem;

namespace {

const fs::path binaries = "/usr/lib/postgresql/15/bin";
constexpr const char* unprivilegedUser = "nobody";

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// result is 0 if either call fails.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

// Runs a PostgreSQL program in `folder`, as the unprivileged user when this
// is root; its output goes to folder/log. True when it exits 0.
bool runTool(const fs::path& folder, const std::string& tool, std::vector<std::string> arguments) {
  std::vector<std::string> command;
  // PostgreSQL refuses to run as root, hence the switch to another user.
  if (::geteuid() == 0) command = {"/usr/sbin/runuser", "-u", unprivilegedUser, "--"};
  command.push_back((binaries / tool).string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Appending keeps the output of earlier tools in the same log. If the log, the folder or execv
    // fails, the child exits with 127, which the caller sees as false.
    const int log = ::open((folder / "tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0 && ::chdir(folder.c_str()) == 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
      std::vector<char*> argv;
      for (auto& part : command) argv.push_back(part.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  int status = 0;
  // A tool killed by a signal has no exit status, so WIFEXITED must come before the code is
  // compared.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class Cluster {
 public:
  // A constructor cannot return a failure, so each step that fails leaves its reason in problem_
  // and stops. An empty problem_ means the server is running.
  Cluster() {
    problem_ = postgresMissing();
    if (!problem_.empty()) return;
    // mkdtemp replaces the X's in place, so it needs a writable string. folder_ is set only after
    // it succeeds, and the destructor removes nothing while folder_ is empty.
    std::string pattern = (fs::temp_directory_path() / "quenmarl-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      problem_ = "no temporary folder";
      return;
    }
    folder_ = pattern;
    // mkdtemp gives the folder to root alone, so the unprivileged user must become its owner
    // before initdb can write there.
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam(unprivilegedUser);
      if (!user || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
        problem_ = "cannot give the cluster's folder to " + std::string(unprivilegedUser);
        return;
      }
    }
    port_ = freeLoopbackPort();
    const std::string data = (folder_ / "data").string();
    if (!runTool(folder_, "initdb",
                 {"-D", data, "-U", "quenmarl", "-A", "trust", "-E", "UTF8", "--no-sync"})) {
      problem_ = "initdb failed: see " + (folder_ / "tool.log").string();
      return;
    }
    started_ = start();
    if (!started_) problem_ = "pg_ctl start failed: see " + (folder_ / "server.log").string();
  }
  // Also used to resume after a pause. -w makes pg_ctl wait until the server is ready, for at most
  // 30 seconds. The socket goes into the cluster's own folder, which the server's user can write
  // to.
  bool start() {
    const std::string settings = "-p " + std::to_string(port_) + " -k " + folder_.string() +
                                 " -c listen_addresses=127.0.0.1 -c fsync=off";
    return runTool(folder_, "pg_ctl",
                   {"-D", (folder_ / "data").string(), "-l", (folder_ / "server.log").string(),
                    "-o", settings, "-w", "-t", "30", "start"});
  }
  // Fast mode disconnects the clients instead of waiting for them to leave, so hosts lose their
  // sessions here.
  bool pause() {
    return runTool(folder_, "pg_ctl",
                   {"-D", (folder_ / "data").string(), "-m", "fast", "-w", "stop"});
  }
  // Immediate mode skips the orderly shutdown, which is enough as the data is deleted next.
  ~Cluster() {
    if (started_)
      runTool(folder_, "pg_ctl",
              {"-D", (folder_ / "data").string(), "-m", "immediate", "-w", "stop"});
    std::error_code code;
    if (!folder_.empty()) fs::remove_all(folder_, code);
  }
  const std::string& problem() const { return problem_; }
  std::string url(const std::string& database) const {
    return "postgresql://quenmarl@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

 private:
  fs::path folder_;
  int port_ = 0;
  bool started_ = false;
  std::string problem_;
};

Cluster& theCluster() {
  // Built on the first call, so a run that touches no database starts no server.
  static Cluster cluster;  // stopped and removed when the program exits
  return cluster;
}

}  // namespace

std::string postgresMissing() {
  if (fs::exists(binaries / "initdb") && fs::exists(binaries / "pg_ctl")) return "";
  return "PostgreSQL is not installed (no " + (binaries / "initdb").string() + ")";
}

bool pausePostgres() { return theCluster().problem().empty() && theCluster().pause(); }
bool resumePostgres() { return theCluster().problem().empty() && theCluster().start(); }

std::string freshPostgresDatabase(std::string& whyNot) {
  Cluster& cluster = theCluster();
  // Counts on across tests, giving test1, test2 and so on within the one shared cluster.
  static int made = 0;
  whyNot = cluster.problem();
  if (!whyNot.empty()) return "";
  const std::string name = "test" + std::to_string(++made);
  PgConnection admin;
  // CREATE DATABASE needs a connection to an existing database, and initdb always makes
  // "postgres".
  if (!admin.connect(cluster.url("postgres"), whyNot)) return "";
  try {
    admin.execScript(("CREATE DATABASE " + name).c_str());
  } catch (const StorageError& error) {
    whyNot = error.what();
    return "";
  }
  return cluster.url(name);
}
