/*
 * Builds the folder a game plays in: the folder itself, its two inner folders, then a mirror of
 * the shipped tree made of real folders and symbolic links to the files. The steps of
 * preparePlayerFolder run in order and stop at the first failure, whose reason is left in the
 * caller's error string. What already exists in a usable form is accepted, so preparing the same
 * folder again is a normal case.
 */
#include "player/player_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "game/game.h"

namespace {

constexpr mode_t privateFolder = 0700;

// Shipped files that are documentation, not game data.
bool shippedData(std::string_view name) { return name != "README.md"; }

std::string describe(const std::string& path, int reason) {
  return path + ": " + std::strerror(reason);
}

bool makeFolder(const std::string& path, mode_t mode, std::string& error) {
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Kept at once, because the system calls behind isFolder may overwrite errno.
  const int reason = errno;
  // Trying mkdir first and accepting an existing folder lets two programs prepare the same folder
  // at once without either failing.
  if (reason == EEXIST && isFolder(path)) return true;
  error = reason == EEXIST ? path + ": not a folder" : describe(path, reason);
  return false;
}

// Every folder above `path` that is missing, as mkdir -p makes them.
bool makeFoldersAbove(const std::string& path, std::string& error) {
  const std::string parent = parentFolder(path);
  // The recursion ends at the first parent that exists, or when no parent is left; folders are
  // then made from the top down.
  if (parent.empty() || isFolder(parent)) return true;
  if (!makeFoldersAbove(parent, error)) return false;
  // Folders above the player's own get the ordinary mode, less the umask; only the player's
  // folders are private.
  return makeFolder(parent, 0777, error);
}

// The game finds SAVE and NET in any case, so a folder of either name in
// another case is the player's own and no second one is made. Empty when
// there is none.
std::string folderInAnyCase(const std::string& parent, std::string_view name) {
  // The exact spelling wins over the others when several exist.
  const std::string exact = joinPath(parent, name);
  if (isFolder(exact)) return exact;
  std::vector<std::string> names;
  listFolder(parent, names);
  for (const std::string& entry : names)
    if (sameIgnoringCase(entry, name) && isFolder(joinPath(parent, entry)))
      return joinPath(parent, entry);
  return {};
}

bool makePlayerFolder(const std::string& folder, std::string_view name, std::string& error) {
  return !folderInAnyCase(folder, name).empty() ||
         makeFolder(joinPath(folder, name), privateFolder, error);
}

std::string linkTarget(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // readlink writes no closing null, so its count sets the length. A failure gives an empty
  // string, which matches no shipped path.
  target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return target;
}

// One shipped file: a link to it unless the player keeps a file of their own.
bool linkShippedFile(const std::string& target, const std::string& link, std::string& error) {
  struct stat info {};
  // lstat looks at the link itself, so a link whose file is gone still counts as present and is
  // replaced; symlink would fail on a name already taken.
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) return true;
    if (linkTarget(link) == target) return true;
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) == 0) return true;
  error = describe(link, errno);
  return false;
}

// Links left from data that is no longer shipped.
void removeDanglingLinks(const std::string& folder) {
  std::vector<std::string> names;
  listFolder(folder, names);
  for (const std::string& name : names) {
    const std::string path = joinPath(folder, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !pathExists(path))
      ::unlink(path.c_str());
  }
}

bool linkTree(const std::string& data, const std::string& folder, std::string& error) {
  std::vector<std::string> names;
  if (!listFolder(data, names)) {
    error = describe(data, errno);
    return false;
  }
  for (const std::string& name : names) {
    if (!shippedData(name)) continue;
    const std::string shipped = joinPath(data, name);
    const std::string mine = joinPath(folder, name);
    if (isFolder(shipped)) {
      // The folder must exist before the recursive call puts links into it.
      if (!makeFolder(mine, privateFolder, error) || !linkTree(shipped, mine, error)) return false;
      removeDanglingLinks(mine);
    } else if (isRegularFile(shipped)) {
      if (!linkShippedFile(shipped, mine, error)) return false;
    }
  }
  return true;
}

}  // namespace

std::string saveFolderIn(const std::string& folder) {
  const std::string found = folderInAnyCase(folder, characterFolder);
  // With no such folder yet, the answer is the path where it would be made, never an empty string.
  return found.empty() ? joinPath(folder, characterFolder) : found;
}

std::string defaultPlayerFolder(std::string& error) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative XDG_DATA_HOME is passed over and HOME is tried instead.
  if (dataHome != nullptr && dataHome[0] == '/') return joinPath(dataHome, "quenmarl");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return joinPath(home, ".local/share/quenmarl");
  error = "neither XDG_DATA_HOME nor HOME names a folder";
  return {};
}

bool preparePlayerFolder(const std::string& folder, const std::string& data, std::string& error) {
  // A relative link target is resolved from the link's own folder, not the working folder, so the
  // links need the full path.
  const std::string shipped = realPath(data);
  if (shipped.empty() || !isFolder(shipped)) {
    // With `shipped` empty the || above skips isFolder, so errno still comes from realPath.
    error = shipped.empty() ? describe(data, errno) : data + ": not a folder";
    return false;
  }
  return makeFoldersAbove(folder, error) && makeFolder(folder, privateFolder, error) &&
         makePlayerFolder(folder, characterFolder, error) &&
         makePlayerFolder(folder, networkFolder, error) && linkTree(shipped, folder, error);
}
