/*
 * Turns the command line into a ServerOptions and builds the help text. One loop takes the
 * arguments in order: --help and --version answer at once, switches stand alone, and the other
 * options consume the next argument as their value. Names the main chain does not know go to
 * networkOption and then to limitOption. The first bad option ends the parse with the reason and
 * the usage in the message. Only after the whole line is accepted does fillDefaults work out the
 * paths and host name that were not given.
 */
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "serve/core/core.h"

namespace fs = std::filesystem;

namespace {

// The defaults here are written out by hand and have to change together with those in
// ServerOptions; the texts of networkUsage and limitUsage take theirs from the constants.
constexpr const char* usage =
    "usage: quenmarl-serve [--port PORT] [--listen ADDR] [--home DIR] [--game PATH]\n"
    "                      [--data DIR] [--web DIR] [--grace SECONDS] [--max-players N]\n"
    "                      [--user NAME] [--behind-proxy] [--host-name NAME]\n"
    "                      [--public-url URL] [--database URL] [--no-sandbox]\n"
    "       quenmarl-serve --import-sqlite HOME --database URL\n"
    "Serves the game to browsers: accounts, a lobby, watching, recordings, scores.\n"
    "  --port PORT        TCP port (default 8080)\n"
    "  --listen ADDR      address to listen on (default 127.0.0.1)\n"
    "  --home DIR         everything the server keeps (default\n"
    "                     $XDG_STATE_HOME/quenmarl-serve or ~/.local/state/quenmarl-serve)\n"
    "  --game PATH        the game binary (default: quenmarl beside this program)\n"
    "  --data DIR         the shipped data (default: the build's play folder or\n"
    "                     share/quenmarl of the installation)\n"
    "  --web DIR          the page scripts and styles (default: web/ beside this program\n"
    "                     or share/quenmarl-serve/web)\n"
    "  --grace SECONDS    how long a game waits for its player to come back (default 60)\n"
    "  --max-players N    most games at once (default 200)\n"
    "  --user NAME        started as root: the user the server and games run as\n"
    "                     (default nobody)\n"
    "  --behind-proxy     a reverse proxy on this machine forwards every request:\n"
    "                     take the client's address from X-Forwarded-For and mark\n"
    "                     the session cookie Secure when X-Forwarded-Proto is https\n"
    "  --host-name NAME   this host among several (default: the machine's host name)\n"
    "  --public-url URL   where the proxy reaches this host, as https://example.org/h/NAME/;\n"
    "                     other hosts send its players and watchers there\n"
    "  --database URL     keep accounts, sessions, saves and recordings in PostgreSQL,\n"
    "                     shared by every host: postgresql://[user@]host[:port]/name\n"
    "                     (default: accounts.sqlite in the home, for one host)\n"
    "  --import-sqlite HOME  copy a single host's accounts (hashes as they are), saves\n"
    "                     and recordings index into --database, then exit; a second\n"
    "                     run moves nothing twice\n"
    "  --no-sandbox       run the games without their bubblewrap sandbox, where it\n"
    "                     cannot run; they can then read the accounts and every\n"
    "                     player's folder (logged at start)\n";

// The network limits, with their defaults from core.h.
std::string networkUsage() {
  // Lays out one option with its description at column 21. A name that would leave fewer than two
  // spaces before that column gets a line of its own: "--max-connections N" is 21 characters with
  // its indent, so its description starts on the next line.
  const auto line = [](const char* option, const char* what, int value, const char* more = "") {
    constexpr std::size_t column = 21;
    std::string text = "  ";
    text += option;
    text += text.size() < column - 1 ? std::string(column - text.size(), ' ')
                                     : "\n" + std::string(column, ' ');
    text += what;
    text += " (default " + std::to_string(value) + ")\n";
    return *more ? text + std::string(column, ' ') + more + "\n" : text;
  };
  return line("--max-connections N", "most connections at once", defaultMaxConnections,
              "or fewer, to fit the open-files limit") +
         line("--max-connections-per-address N", "most connections from one address",
              defaultConnectionsPerAddress,
              "(a proxy's 127.0.0.1 or ::1 counts only in the total)") +
         line("--max-watchers-per-game N", "most watchers of one game", defaultWatchersPerGame) +
         line("--max-watchers-per-address N", "most watchers from one address",
              defaultWatchersPerAddress) +
         line("--idle-timeout SECONDS", "longest wait for a request to come", defaultIdleSeconds,
              "or for a download to move on");
}

// Accepts a number only when the whole text is one and it lies from `low` to `high`. `value` is
// written on success alone, so a refused option leaves the earlier setting. For the 16-bit port,
// "70000" already fails in from_chars as out of range, and "80x" fails because `end` stops at the
// 'x'.
template <typename Number>
bool parseNumber(std::string_view text, Number low, Number high, Number& value) {
  Number parsed{};
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (code != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// One of the network limits' options, when `option` is one.
bool networkOption(std::string_view option, std::string_view value, ServerOptions& options,
                   bool& ok) {
  constexpr int most = 1000000;
  // Zero is refused here because 0 in maxConnections means that no number was chosen. The two
  // watcher limits below do accept 0.
  if (option == "--max-connections")
    ok = parseNumber(value, 1, most, options.maxConnections);
  else if (option == "--max-connections-per-address")
    ok = parseNumber(value, 1, most, options.connectionsPerAddress);
  else if (option == "--max-watchers-per-game")
    ok = parseNumber(value, 0, most, options.watchersPerGame);
  else if (option == "--max-watchers-per-address")
    ok = parseNumber(value, 0, most, options.watchersPerAddress);
  else if (option == "--idle-timeout")
    ok = parseNumber(value, 1, 3600, options.idleSeconds);
  else
    return false;
  return true;
}

// Linux links /proc/self/exe to the running binary, so the result depends neither on argv[0] nor
// on the working directory. The working directory is the fallback when the link cannot be read.
fs::path ownFolder() {
  std::error_code code;
  const fs::path self = fs::read_symlink("/proc/self/exe", code);
  return code ? fs::current_path() : self.parent_path();
}

// The first of `candidates` that exists, else the first.
fs::path firstExisting(std::initializer_list<fs::path> candidates) {
  // With an error code, exists() does not throw; a candidate that cannot be examined counts as
  // missing. `candidates` must hold at least one path, as the fallback dereferences its start.
  std::error_code code;
  for (const auto& candidate : candidates)
    if (fs::exists(candidate, code)) return candidate;
  return *candidates.begin();
}

fs::path defaultHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Only an absolute path counts. A relative or empty XDG_STATE_HOME falls through to HOME, and a
  // HOME of that kind to a folder in the working directory.
  if (state && state[0] == '/') return fs::path(state) / "quenmarl-serve";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".local/state/quenmarl-serve";
  return fs::current_path() / "quenmarl-serve-home";
}

// An empty field means "not given", which works because parseServerOptions refuses empty values.
void fillDefaults(ServerOptions& options) {
  const fs::path own = ownFolder();
  if (options.home.empty()) options.home = defaultHome();
  if (options.hostName.empty()) options.hostName = machineHostName();
  if (options.game.empty()) options.game = own / "quenmarl";
  if (options.data.empty()) options.data = firstExisting({own / "play", own / "../share/quenmarl"});
  if (options.web.empty())
    options.web = firstExisting({own / "web", own / "../share/quenmarl-serve/web"});
  // Absolute paths stay valid if the working directory changes later. Normalising works on the
  // text alone, without following links: /opt/bin/../share/quenmarl becomes /opt/share/quenmarl.
  // The import path is not among these and stays as it was typed.
  for (fs::path* path : {&options.home, &options.game, &options.data, &options.web})
    *path = fs::absolute(*path).lexically_normal();
}

}  // namespace

// Writes into `options` as it goes, so a repeated option keeps its last value. After `invalid` or
// `answered` some fields may be set while the defaults are still missing; use `options` only after
// `run`.
OptionsResult parseServerOptions(int argc, char** argv, ServerOptions& options,
                                 std::string& message) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      message = usage + networkUsage() + limitUsage();
      return OptionsResult::answered;
    }
    if (option == "--version") {
      message = "quenmarl-serve " QUENMARL_VERSION "\n";
      return OptionsResult::answered;
    }
    if (option == "--behind-proxy") {
      options.behindProxy = true;
      continue;
    }
    if (option == "--no-sandbox") {
      options.sandbox = false;
      continue;
    }
    // Every option from here on needs a value, so a last argument that gets this far is either
    // unknown or lacks one, and the message names both cases.
    if (i + 1 >= argc) {
      message = "quenmarl-serve: unknown option or missing value: " + std::string(option) + "\n" +
                usage + networkUsage() + limitUsage();
      return OptionsResult::invalid;
    }
    const std::string_view value = argv[++i];
    // Options that take any text leave this true. networkOption and limitOption don't touch it
    // when the name is not theirs, so the end of the chain sets it to false for an unknown option.
    bool ok = true;
    if (option == "--port")
      ok = parseNumber<std::uint16_t>(value, 1, 65535, options.port);
    else if (option == "--listen")
      options.listen = value;
    else if (option == "--home")
      options.home = value;
    else if (option == "--game")
      options.game = value;
    else if (option == "--data")
      options.data = value;
    else if (option == "--web")
      options.web = value;
    else if (option == "--user")
      options.user = value;
    else if (option == "--grace")
      ok = parseNumber(value, 0, 86400, options.graceSeconds);
    else if (option == "--max-players")
      ok = parseNumber(value, 1, 100000, options.maxPlayers);
    else if (option == "--host-name") {
      ok = validHostName(value);
      options.hostName = value;
    } else if (option == "--public-url") {
      const auto url = publicUrlOf(value);
      ok = url.has_value();
      options.publicUrl = url.value_or("");
    } else if (option == "--database") {
      // Only the scheme is checked at this point; the rest of the URL is taken as it stands.
      ok = value.starts_with("postgresql://") || value.starts_with("postgres://");
      options.database = value;
    } else if (option == "--import-sqlite") {
      options.importFrom = value;
    } else if (!networkOption(option, value, options, ok) &&
               !limitOption(option, value, options.limits, ok))
      ok = false;
    // An empty value is refused for text options too; otherwise fillDefaults would take `--home
    // ""` for an option not given and quietly choose a folder.
    if (!ok || value.empty()) {
      message = "quenmarl-serve: bad option: " + std::string(option) + " " + std::string(value) +
                "\n" + usage + networkUsage() + limitUsage();
      return OptionsResult::invalid;
    }
  }
  fillDefaults(options);
  return OptionsResult::run;
}
