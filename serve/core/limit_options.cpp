// The options of the limits, one table row each: the option, the field it
// sets and what --help says of it.
#include <array>
#include <charconv>

#include "serve/core/core.h"

namespace {

// A row serves both parsing and help. `field` is a pointer to member, so the constant table can
// name a field and limitOption can set it in whichever ServerLimits it is given.
struct LimitOption {
  const char* option;
  int ServerLimits::*field;
  int defaultValue;
  const char* what;
};

constexpr std::array<LimitOption, 7> limitOptions = {{
    {"--registrations-per-minute", &ServerLimits::registrationsPerMinute,
     defaultRegistrationsPerMinute, "new accounts a minute from one address"},
    {"--registrations-per-day", &ServerLimits::registrationsPerDay, defaultRegistrationsPerDay,
     "new accounts a day from one address"},
    {"--games-per-address", &ServerLimits::gamesPerAddress, defaultGamesPerAddress,
     "games running at once for players at one address"},
    {"--hash-queue", &ServerLimits::hashQueue, defaultHashQueue,
     "password checks waiting; past it, sign-in answers 503 busy"},
    {"--login-failures-per-name-address", &ServerLimits::loginFailuresPerNameAndAddress,
     defaultLoginFailuresPerNameAndAddress, "wrong passwords a minute for a name from one address"},
    {"--login-failures-per-name", &ServerLimits::loginFailuresPerName, defaultLoginFailuresPerName,
     "wrong passwords an hour for a name from addresses it was not signed in from"},
    {"--login-failures-per-address", &ServerLimits::loginFailuresPerAddress,
     defaultLoginFailuresPerAddress, "wrong passwords a minute from one address"},
}};

constexpr int highestLimit = 1000000;

}  // namespace

// Searches the table for the option. When no row matches, `ok` and `limits` stay untouched, so the
// caller can tell an unknown option from a bad value. A known option with a bad value returns true
// with `ok` false and leaves the field as it was.
bool limitOption(std::string_view option, std::string_view value, ServerLimits& limits, bool& ok) {
  for (const LimitOption& row : limitOptions) {
    if (option != row.option) continue;
    int parsed = 0;
    const auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and fails on
    // `end`; an overflow or an empty value shows in `code`. Both 1 and 1000000 are accepted.
    ok = code == std::errc() && end == value.data() + value.size() && parsed >= 1 &&
         parsed <= highestLimit;
    if (ok) limits.*row.field = parsed;
    return true;
  }
  return false;
}

// Shows the default of each row, not a value set on the command line.
std::string limitUsage() {
  std::string text = "Limits (N from 1 to " + std::to_string(highestLimit) + "):\n";
  for (const LimitOption& row : limitOptions)
    text.append("  ")
        .append(row.option)
        .append(" N\n      ")
        .append(row.what)
        .append(" (default ")
        .append(std::to_string(row.defaultValue))
        .append(")\n");
  return text;
}
