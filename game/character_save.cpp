// Saving at the end of a game, with the line that tells the player afterwards
// where the character went or why it did not.
#include <cstdlib>

#include "console/console.h"
#include "game/game.h"

namespace {

// `path` (absolute, links resolved) from the home folder on, as "~/...", or
// empty when it lies elsewhere. A home of "/" would only put a '~' before
// every path.
std::string fromHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const std::string folder = realPath(home);
  if (folder.empty() || folder == "/") return {};
  if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/')
    return {};
  return "~" + path.substr(folder.size());
}

}  // namespace

std::string characterFileLocation() {
  std::string relative = characterFilePath();
  const std::string here = currentFolder();
  if (here.empty()) return relative;
  if (relative.starts_with("./")) relative.erase(0, 2);
  const std::string absolute = joinPath(here, relative);
  const std::string shown = fromHome(absolute);
  return shown.empty() ? absolute : shown;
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
