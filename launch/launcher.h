// The launcher: what the program does before the game starts. It reads the
// command line, chooses the folder the game plays in (the working folder for
// the build tree's binary, the player folder for the installed one or when
// named), prepares it, takes its lock, moves into it and clears away what a
// killed game left half saved.
#pragma once

#include <optional>
#include <span>
#include <string>

struct LaunchOptions {
  bool help = false;
  bool version = false;
  std::optional<std::string> home;  // --home DIR: the player folder
  std::optional<std::string> data;  // --data DIR: the shipped files
};

// Exit codes of the launcher; the game itself ends with 0.
constexpr int exitFailure = 1;  // no folder to play in, or another game plays there
constexpr int exitUsage = 2;    // an unknown option or a missing value

// options.cpp
// Reads the arguments after the program's name; false with the reason in
// `error` for an unknown option, a stray argument or a missing value.
bool parseLaunchOptions(std::span<const char* const> arguments, LaunchOptions& options,
                        std::string& error);
std::string usageText();
std::string versionText();
// `text` with every byte outside printable ASCII written as \xNN, so names from
// the command line or the environment reach the terminal as glyphs only.
std::string printableText(std::string_view text);

// launcher.cpp
// The shipped files of an installed game: <dir of the binary>/../share/quenmarl
// when that folder exists, else empty.
std::string installedDataFolder(const std::string& binary);
// Everything before the terminal starts. Returns the exit code when the
// program ends here (help, version, a usage error, no folder to play in);
// otherwise the working folder is the one to play in and its lock is held
// until the program ends.
std::optional<int> launch(int argc, const char* const* argv);
