/*
 * Turns the command line into a LaunchOptions in one pass from left to right, and builds the texts
 * shown to the user. Options that take a folder go through a table pairing each name with the
 * field it fills. The error string doubles as the stop signal: once it is filled, the pass ends
 * and parsing has failed.
 */
#include <array>
#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "launch/launcher.h"

namespace {

struct PathOption {
  std::string_view name;
  std::optional<std::string> LaunchOptions::*field;
};
constexpr std::array<PathOption, 2> pathOptions{{
    {"--home", &LaunchOptions::home},
    {"--data", &LaunchOptions::data},
}};

// --name VALUE or --name=VALUE; false when `argument` is not this option.
bool readPathOption(const PathOption& option, std::span<const char* const> arguments,
                    std::size_t& index, LaunchOptions& options, std::string& error) {
  const std::string_view argument = arguments[index];
  // Only a prefix test; the length and '=' checks below decide, so "--homes" falls through to
  // false and ends as an unknown option.
  if (!argument.starts_with(option.name)) return false;
  std::string_view value;
  if (argument.size() == option.name.size()) {
    if (index + 1 >= arguments.size()) {
      error = std::string(option.name) + " needs a folder";
      // True although the value is missing: the option was recognised, and false would let the
      // caller replace this message with "unknown option".
      return true;
    }
    // Moves the caller's loop index, so the value is not parsed again as an argument. Whatever
    // follows is taken, even "--data" after "--home".
    value = arguments[++index];
  } else if (argument[option.name.size()] == '=') {
    value = argument.substr(option.name.size() + 1);
  } else {
    return false;
  }
  if (value.empty()) error = std::string(option.name) + " needs a folder";
  options.*option.field = std::string(value);
  return true;
}

}  // namespace

bool parseLaunchOptions(std::span<const char* const> arguments, LaunchOptions& options,
                        std::string& error) {
  error.clear();
  for (std::size_t index = 0; index < arguments.size() && error.empty(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    bool known = false;
    // Once `known` is true the || skips further calls, so an index already moved to the value is
    // not tried against the next row.
    for (const PathOption& option : pathOptions)
      known = known || readPathOption(option, arguments, index, options, error);
    if (!known)
      error = (argument.starts_with("-") ? "unknown option " : "unexpected argument ") +
              printableText(argument);
  }
  return error.empty();
}

std::string usageText() {
  return "usage: quenmarl [--home DIR] [--data DIR]\n"
         "       quenmarl --help | --version\n"
         "\n"
         "  --home DIR  play in the player folder DIR (default $XDG_DATA_HOME/quenmarl,\n"
         "              or ~/.local/share/quenmarl)\n"
         "  --data DIR  take the logo and zone files from DIR\n"
         "  --help      show this text\n"
         "  --version   show the version\n";
}

std::string versionText() {
  std::string_view version = gameVersion;
  if (version.starts_with('v')) version.remove_prefix(1);
  return "quenmarl " + std::string(version) + "\n";
}

std::string printableText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, 0xE9 would otherwise reach %02X as a negative int and print as
    // FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      // Backslash, x, two digits and the closing null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}
