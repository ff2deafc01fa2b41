// quenmarl-serve: the game in the browser, for many players at once.
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "serve/net/net.h"

namespace {

// The games get a hang-up and a moment to save; the server is gone in 5 s.
constexpr auto stopDeadline = std::chrono::seconds(3);
constexpr auto exitDeadline = std::chrono::milliseconds(4500);
constexpr auto flushTime = std::chrono::milliseconds(200);

int fail(const std::string& message) {
  std::fprintf(stderr, "quenmarl-serve: %s\n", message.c_str());
  return 1;
}

bool makeHome(const std::filesystem::path& home, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(home.parent_path(), code);
  // An older home may have been readable by others.
  if ((::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) || ::chmod(home.c_str(), 0700) != 0) {
    error = home.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Games run in their sandbox unless --no-sandbox. The configured game runs
// once in it (--version, in an empty folder) to show that bubblewrap works
// here as the games' user; where it does not, its own words say why.
bool prepareSandbox(const ServerOptions& options, std::optional<Sandbox>& sandbox,
                    std::string& error) {
  if (!options.sandbox) {
    logEvent("sandbox off", {{"option", "--no-sandbox"},
                             {"risk", "games can read the accounts and every player's folder"}});
    return true;
  }
  sandbox = makeSandbox(options.data, error);
  const auto trial = options.home / "sandbox-trial";
  std::error_code code;
  std::filesystem::create_directory(trial, code);
  const bool works = sandbox && !code && tryGameProcess(options.game, trial, &*sandbox, error);
  if (code) error = trial.string() + ": " + code.message();
  std::filesystem::remove_all(trial, code);
  if (!works)
    error = "the games' sandbox cannot run here (" + error +
            "); bubblewrap needs user namespaces or root; --no-sandbox runs the games without it";
  return works;
}

void reapOnSignal(asio::signal_set& children, SharedState& state) {
  children.async_wait([&children, &state](const boost::system::error_code& error, int) {
    if (error) return;
    state.reapChildren();
    reapOnSignal(children, state);
  });
}

// --import-sqlite HOME: the one-way move of a single host into PostgreSQL.
int importHome(const ServerOptions& options) {
  if (options.database.empty()) return fail("--import-sqlite needs --database postgresql://...");
  std::string error;
  auto store = openPostgresStore(options.database, error);
  if (!store) return fail(error);
  std::string report;
  if (!importSqliteHome(options.importFrom, *store, options.hostName, report, error))
    return fail(error);
  std::fputs(report.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  std::string message;
  switch (parseServerOptions(argc, argv, options, message)) {
    case OptionsResult::answered: std::fputs(message.c_str(), stdout); return 0;
    case OptionsResult::invalid: std::fputs(message.c_str(), stderr); return 2;
    case OptionsResult::run: break;
  }
  if (!options.importFrom.empty()) return importHome(options);
  std::string error;
  if (!startCredentials()) return fail("libsodium could not start");
  if (!std::filesystem::is_regular_file(options.game))
    return fail("no game binary at " + options.game.string() + " (--game PATH)");
  if (!makeHome(options.home, error)) return fail(error);
  std::signal(SIGPIPE, SIG_IGN);
  ::umask(077);  // accounts, recordings and players' folders are the server's alone

  asio::io_context io(1);
  // Set before any game starts, so no child's end is missed.
  asio::signal_set children(io, SIGCHLD);
  asio::signal_set stop(io, SIGTERM, SIGINT, SIGHUP);
  SharedState state(io, options);
  const auto listener = bindListener(state, error);
  if (!listener) return fail(error);
  if (::geteuid() == 0 && !becomeUser(options.user, options.home, error)) return fail(error);
  // Checked as the user the games run as, which may not reach a root's files.
  if (::access(options.game.c_str(), X_OK) != 0)
    return fail("the game " + options.game.string() + " cannot be run: " + std::strerror(errno));
  if (::access((options.data / "zone").c_str(), R_OK | X_OK) != 0)
    return fail("no shipped data in " + options.data.string() +
                " (--data DIR): " + std::strerror(errno));
  if (!state.open(error)) return fail(error);
  if (!prepareSandbox(options, state.sandbox, error)) return fail(error);

  reapOnSignal(children, state);
  asio::steady_timer exitTimer(io);
  const auto stopIn = [&io, &exitTimer](std::chrono::steady_clock::duration delay) {
    exitTimer.expires_after(delay);
    exitTimer.async_wait([&io](const boost::system::error_code& timerError) {
      if (!timerError) io.stop();
    });
  };
  stop.async_wait([&](const boost::system::error_code& signalError, int signal) {
    if (signalError) return;
    logEvent("stopping", {{"signal", std::to_string(signal)}});
    stopListening(*listener);
    stopIn(exitDeadline);
    // Once every game has ended, the last messages to the pages get a moment.
    state.stopAll(stopDeadline, [&stopIn] { stopIn(flushTime); });
  });
  startAccepting(listener);
  // An IPv6 address goes in brackets in a URL.
  const bool ipv6 = options.listen.find(':') != std::string::npos;
  std::printf(ipv6 ? "listening on http://[%s]:%u/\n" : "listening on http://%s:%u/\n",
              options.listen.c_str(), static_cast<unsigned>(options.port));
  std::fflush(stdout);
  logEvent("started", {{"home", options.home.string()},
                       {"game", options.game.string()},
                       {"data", options.data.string()},
                       {"web", options.web.string()},
                       {"sandbox", options.sandbox ? "bubblewrap" : "off"}});
  io.run();
  logEvent("stopped", {});
  return 0;
}
