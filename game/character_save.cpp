// Saving at the end of a game, with the line that tells the player afterwards
// where the character went or why it did not.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "console/console.h"
#include "game/game.h"

namespace fs = std::filesystem;

namespace {

// `path` from the home folder on, as "~/...", or empty when it lies elsewhere.
// The home folder's real path counts too, since the working folder's path has
// its links resolved.
std::string fromHome(const fs::path& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !fs::path(home).is_absolute()) return {};
  std::error_code failure;
  for (fs::path folder : {fs::path(home).lexically_normal(), fs::canonical(home, failure)}) {
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing '/'
    // A home of "/" would only put a '~' before every path.
    if (folder.empty() || folder == folder.root_path()) continue;
    const fs::path below = path.lexically_relative(folder);
    if (!below.empty() && *below.begin() != ".." && below != ".") return "~/" + below.string();
  }
  return {};
}

}  // namespace

std::string characterFileLocation() {
  const std::string relative = characterFilePath();
  std::error_code failure;
  const fs::path absolute = fs::absolute(relative, failure).lexically_normal();
  if (failure) return relative;
  const std::string shown = fromHome(absolute);
  return shown.empty() ? absolute.string() : shown;
}

bool saveCharacterAndTell(std::string& error) {
  std::string reason;
  if (!writeCharacterFile(reason)) {
    error = characterFileLocation() + ": " + reason;
    setFarewell("The character was not saved: " + error);
    return false;
  }
  setFarewell("The character was saved in " + characterFileLocation());
  return true;
}
