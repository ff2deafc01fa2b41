// What every part of the server shares: the event log, the form and header
// fields of a request, and the command-line options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// form_fields.cpp
std::string urlDecode(std::string_view text);
// The value of `field` in a form body (a=1&b=2); empty when absent.
std::optional<std::string> formField(std::string_view body, std::string_view field);
std::optional<std::string> cookieValue(std::string_view header, std::string_view cookie);
// The host[:port] of an Origin header value, empty when it has none.
std::string originHost(std::string_view origin);
// The client's address last in X-Forwarded-For; empty unless it is one.
std::string forwardedAddress(std::string_view header);
// Whether a peer may speak for its client in X-Forwarded-For: 127.0.0.1 or
// ::1, where a proxy or the SSH client on this machine connects from.
bool trustedProxyPeer(std::string_view address);

// event_log.cpp: one line per event on stderr; values quoted, control bytes
// shown as escapes.
// `text` in double quotes with quotes, backslashes and control bytes escaped:
// as a JSON string, or for a log line (every byte outside printable ASCII).
std::string quotedText(std::string_view text, bool json);
std::int64_t unixNow();  // seconds since the epoch
void logEvent(std::string_view event,
              std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// limit_options.cpp: what one address may ask of the server, and the
// password checks it queues; each limit has its option.
inline constexpr int defaultRegistrationsPerMinute = 3;          // from one address
inline constexpr int defaultRegistrationsPerDay = 20;            // from one address
inline constexpr int defaultGamesPerAddress = 3;                 // running at once
inline constexpr int defaultHashQueue = 64;                      // checks waiting; past it, "busy"
inline constexpr int defaultLoginFailuresPerNameAndAddress = 5;  // a minute
inline constexpr int defaultLoginFailuresPerName = 60;           // an hour, from every address
inline constexpr int defaultLoginFailuresPerAddress = 20;        // a minute, whatever the names
struct ServerLimits {
  int registrationsPerMinute = defaultRegistrationsPerMinute;
  int registrationsPerDay = defaultRegistrationsPerDay;
  int gamesPerAddress = defaultGamesPerAddress;
  int hashQueue = defaultHashQueue;
  int loginFailuresPerNameAndAddress = defaultLoginFailuresPerNameAndAddress;
  int loginFailuresPerName = defaultLoginFailuresPerName;
  int loginFailuresPerAddress = defaultLoginFailuresPerAddress;
};
// False when `option` is none of the limits'; else `ok` tells whether its
// value was taken.
bool limitOption(std::string_view option, std::string_view value, ServerLimits& limits, bool& ok);
std::string limitUsage();  // the limits' lines for --help

// server_options.cpp
// The network limits' defaults; each has its option.
inline constexpr int defaultMaxConnections = 4096;  // lowered to fit the open-files limit
inline constexpr int defaultConnectionsPerAddress = 64;
inline constexpr int defaultWatchersPerGame = 50;
inline constexpr int defaultWatchersPerAddress = 16;
inline constexpr int defaultIdleSeconds = 30;
struct ServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 8080;
  std::filesystem::path home;
  std::filesystem::path game;
  std::filesystem::path data;
  std::filesystem::path web;
  std::string user = "nobody";
  int graceSeconds = 60;
  int maxPlayers = 200;
  bool behindProxy = false;  // trust X-Forwarded-For and X-Forwarded-Proto
  bool sandbox = true;       // each game in its bubblewrap sandbox
  std::string hostName;      // this host in the registry of live games
  std::string publicUrl;     // where the proxy reaches this host, ending in '/'
  int maxConnections = 0;    // 0: the default, or fewer to fit the open-files limit
  int connectionsPerAddress = defaultConnectionsPerAddress;
  int watchersPerGame = defaultWatchersPerGame;
  int watchersPerAddress = defaultWatchersPerAddress;
  int idleSeconds = defaultIdleSeconds;  // for a request to arrive, a download to progress
  ServerLimits limits;
  std::string database;              // a PostgreSQL URL; empty: SQLite in the home
  std::filesystem::path importFrom;  // a single host's home to import, then exit
};
enum class OptionsResult { run, answered, invalid };
// Parses the command line and fills the paths not given from where the
// server's own binary lies. `message`: the answer to --help or --version (for
// stdout), or the reason and the usage (for stderr).
OptionsResult parseServerOptions(int argc, char** argv, ServerOptions& options,
                                 std::string& message);

// host_options.cpp: --host-name and --public-url.
bool validHostName(std::string_view name);  // 1-63 of a-z A-Z 0-9 - . _
// An http(s) URL without query or fragment, ending in '/'; none when invalid.
std::optional<std::string> publicUrlOf(std::string_view url);
std::string machineHostName();  // its first label, or localhost
// Where links and sockets that must reach this host start: its public URL,
// or "/" when it is the only host.
std::string ownBaseUrl(const ServerOptions& options);
