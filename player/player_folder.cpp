#include "player/player_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shipped files that are documentation, not game data.
bool shippedData(const fs::path& relative) { return relative != "README.md"; }

std::string describe(const fs::path& path, const std::error_code& code) {
  return path.string() + ": " + code.message();
}

bool makeFolder(const fs::path& path, fs::perms mode, std::string& error) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  const int reason = errno;
  std::error_code code;
  if (reason == EEXIST && fs::is_directory(path, code)) return true;
  error = path.string() + ": " + (reason == EEXIST ? "not a folder" : std::strerror(reason));
  return false;
}

// The game finds SAVE and NET in any case, so a folder of either name in
// another case is the player's own and no second one is made. Empty when
// there is none.
fs::path folderInAnyCase(const fs::path& parent, std::string_view name) {
  std::error_code code;
  for (fs::directory_iterator it(parent, code), end; !code && it != end; it.increment(code)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() == name.size() &&
        std::equal(
            entry.begin(), entry.end(), name.begin(),
            [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); }) &&
        it->is_directory(code))
      return it->path();
  }
  return {};
}

bool makePlayerFolder(const fs::path& folder, std::string_view name, std::string& error) {
  return !folderInAnyCase(folder, name).empty() ||
         makeFolder(folder / name, fs::perms::owner_all, error);
}

// One shipped file: a link to it unless the player keeps a file of their own.
bool linkShippedFile(const fs::path& target, const fs::path& link, std::string& error) {
  std::error_code code;
  const fs::file_status status = fs::symlink_status(link, code);
  if (fs::is_symlink(status)) {
    if (fs::read_symlink(link, code) == target) return true;
    fs::remove(link, code);
  } else if (fs::exists(status)) {
    return true;
  }
  fs::create_symlink(target, link, code);
  if (code) error = describe(link, code);
  return !code;
}

// Links left from data that is no longer shipped.
void removeDanglingLinks(const fs::path& folder) {
  std::error_code code;
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
    if (it->is_symlink(code) && !fs::exists(it->path(), code)) fs::remove(it->path(), code);
}

bool linkTree(const fs::path& data, const fs::path& folder, std::string& error) {
  std::error_code code;
  for (fs::directory_iterator it(data, code), end; !code && it != end; it.increment(code)) {
    const fs::path name = it->path().filename();
    if (!shippedData(name)) continue;
    if (it->is_directory(code)) {
      if (!makeFolder(folder / name, fs::perms::owner_all, error)) return false;
      if (!linkTree(it->path(), folder / name, error)) return false;
      removeDanglingLinks(folder / name);
    } else if (it->is_regular_file(code)) {
      if (!linkShippedFile(it->path(), folder / name, error)) return false;
    }
  }
  if (code) error = describe(data, code);
  return !code;
}

}  // namespace

fs::path saveFolderOf(const fs::path& folder) {
  const fs::path found = folderInAnyCase(folder, "SAVE");
  return found.empty() ? folder / "SAVE" : found;
}

fs::path defaultPlayerFolder(std::string& error) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && fs::path(dataHome).is_absolute())
    return fs::path(dataHome) / "quenmarl";
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / "quenmarl";
  error = "neither XDG_DATA_HOME nor HOME names a folder";
  return {};
}

bool preparePlayerFolder(const fs::path& folder, const fs::path& data, std::string& error) {
  std::error_code code;
  const fs::path shipped = fs::canonical(data, code);
  if (code || !fs::is_directory(shipped)) {
    error = code ? describe(data, code) : data.string() + ": not a folder";
    return false;
  }
  if (!folder.parent_path().empty()) {
    fs::create_directories(folder.parent_path(), code);
    if (code) {
      error = describe(folder.parent_path(), code);
      return false;
    }
  }
  return makeFolder(folder, fs::perms::owner_all, error) &&
         makePlayerFolder(folder, "SAVE", error) && makePlayerFolder(folder, "NET", error) &&
         linkTree(shipped, folder, error);
}
