#include "launch/launcher.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "player/player_folder.h"

namespace {

// Where the game plays and, for a player folder, the files it links to.
struct Place {
  std::string folder;
  std::string data;  // empty: the working folder as it is
};

// Held from the launch to the program's end.
PlayerFolderLock heldLock;

void say(const std::string& message) {
  const std::string line = "quenmarl: " + printableText(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string runningBinary() {
  std::string binary(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", binary.data(), binary.size());
  binary.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return binary;
}

// The play folder the build stages beside the build tree's binary.
std::string buildPlayFolder(const std::string& binary) {
  if (binary.empty()) return {};
  const std::string folder = joinPath(parentFolder(binary), "play");
  return isFolder(folder) ? folder : std::string();
}

std::string absolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  const std::string here = currentFolder();
  return here.empty() ? std::string() : joinPath(here, path);
}

// The installed binary, or one told where to play or what to play with, uses
// a player folder; the build tree's binary plays in its working folder.
std::optional<Place> choosePlace(const LaunchOptions& options, std::string& error) {
  const std::string binary = runningBinary();
  const std::string installed = installedDataFolder(binary);
  if (!options.home && !options.data && installed.empty()) {
    const std::string here = currentFolder();
    return Place{here.empty() ? std::string(".") : here, {}};
  }
  Place place;
  place.data = options.data         ? *options.data
               : !installed.empty() ? installed
                                    : buildPlayFolder(binary);
  if (place.data.empty()) {
    error = "no data files found beside the program; name their folder with --data DIR";
    return std::nullopt;
  }
  if (options.home) {
    place.folder = absolutePath(*options.home);
    if (place.folder.empty()) error = *options.home + ": " + std::strerror(errno);
  } else {
    place.folder = defaultPlayerFolder(error);
  }
  if (place.folder.empty()) return std::nullopt;
  return place;
}

// A folder the game merely finds (the working folder) is locked when it has a
// save folder to guard and the lock can be made, so such folders play as they
// always have; a player folder must be locked.
bool lockFolder(const std::string& folder, bool mustLock, std::string& error) {
  if (!mustLock && !isFolder(saveFolderIn(folder))) return true;
  pid_t holder = 0;
  switch (lockPlayerFolder(folder, heldLock, holder, error)) {
    case LockOutcome::taken: return true;
    case LockOutcome::busy:
      error = "another game is playing in " + folder + " (process " +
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
  if (::chdir(place.folder.c_str()) != 0) {
    error = place.folder + ": " + std::strerror(errno);
    return false;
  }
  if (heldLock.held()) removeLeftoverSaveFiles();
  return true;
}

}  // namespace

std::string installedDataFolder(const std::string& binary) {
  if (binary.empty()) return {};
  const std::string data = joinPath(parentFolder(parentFolder(binary)), "share/quenmarl");
  return isFolder(data) ? data : std::string();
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
