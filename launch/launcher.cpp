#include "launch/launcher.h"

#include <cstdio>

#include "game/game.h"
#include "player/player_folder.h"

namespace fs = std::filesystem;

namespace {

// Where the game plays and, for a player folder, the files it links to.
struct Place {
  fs::path folder;
  fs::path data;  // empty: the working folder as it is
};

// Held from the launch to the program's end.
PlayerFolderLock heldLock;

void say(const std::string& message) {
  const std::string line = "quenmarl: " + printableText(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

fs::path runningBinary() {
  std::error_code code;
  fs::path binary = fs::read_symlink("/proc/self/exe", code);
  return code ? fs::path() : binary;
}

// The play folder the build stages beside the build tree's binary.
fs::path buildPlayFolder(const fs::path& binary) {
  std::error_code code;
  const fs::path folder = binary.parent_path() / "play";
  return !binary.empty() && fs::is_directory(folder, code) ? folder : fs::path();
}

// The installed binary, or one told where to play or what to play with, uses
// a player folder; the build tree's binary plays in its working folder.
std::optional<Place> choosePlace(const LaunchOptions& options, std::string& error) {
  const fs::path binary = runningBinary();
  const fs::path installed = installedDataFolder(binary);
  std::error_code code;
  if (!options.home && !options.data && installed.empty()) {
    const fs::path here = fs::current_path(code);
    return Place{here.empty() ? fs::path(".") : here, {}};
  }
  Place place;
  place.data = options.data         ? *options.data
               : !installed.empty() ? installed
                                    : buildPlayFolder(binary);
  if (place.data.empty()) {
    error = "no data files found beside the program; name their folder with --data DIR";
    return std::nullopt;
  }
  place.folder = options.home ? fs::absolute(*options.home, code) : defaultPlayerFolder(error);
  if (place.folder.empty()) {
    if (code) error = options.home->string() + ": " + code.message();
    return std::nullopt;
  }
  return place;
}

// A folder the game merely finds (the working folder) is locked when it has a
// save folder to guard and the lock can be made, so such folders play as they
// always have; a player folder must be locked.
bool lockFolder(const fs::path& folder, bool mustLock, std::string& error) {
  std::error_code code;
  if (!mustLock && !fs::is_directory(saveFolderOf(folder), code)) return true;
  pid_t holder = 0;
  switch (lockPlayerFolder(folder, heldLock, holder, error)) {
    case LockOutcome::taken: return true;
    case LockOutcome::busy:
      error = "another game is playing in " + folder.string() + " (process " +
              (holder > 0 ? std::to_string(holder) : std::string("unknown")) +
              "); one game plays in a folder at a time";
      return false;
    case LockOutcome::failed:
      if (!mustLock) error.clear();
      return !mustLock;
  }
  return false;
}

bool enterPlace(const Place& place, std::string& error) {
  const bool playerFolder = !place.data.empty();
  if (playerFolder && !preparePlayerFolder(place.folder, place.data, error)) return false;
  if (!lockFolder(place.folder, playerFolder, error)) return false;
  std::error_code code;
  fs::current_path(place.folder, code);
  if (code) {
    error = place.folder.string() + ": " + code.message();
    return false;
  }
  if (heldLock.held()) removeLeftoverSaveFiles();
  return true;
}

}  // namespace

fs::path installedDataFolder(const fs::path& binary) {
  if (binary.empty()) return {};
  const fs::path data = (binary.parent_path() / ".." / "share" / "quenmarl").lexically_normal();
  std::error_code code;
  return fs::is_directory(data, code) ? data : fs::path();
}

std::optional<int> launch(int argc, const char* const* argv) {
  LaunchOptions options;
  std::string error;
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (!parseLaunchOptions(arguments.subspan(arguments.empty() ? 0 : 1), options, error)) {
    say(error);
    std::fputs(usageText().c_str(), stderr);
    return exitUsage;
  }
  if (options.help || options.version) {
    std::fputs((options.help ? usageText() : versionText()).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : exitFailure;
  }
  const std::optional<Place> place = choosePlace(options, error);
  if (!place || !enterPlace(*place, error)) {
    say(error);
    return exitFailure;
  }
  return std::nullopt;
}
