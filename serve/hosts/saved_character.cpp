// The save travels between hosts as the game wrote it: the same bytes, and
// the file's time, by which a newer save wins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "game/game.h"
#include "game/text_file.h"
#include "player/player_folder.h"
#include "serve/hosts/hosts.h"

namespace fs = std::filesystem;

namespace {

// The save file the game would read: in any case, as the game finds it.
fs::path saveFileOf(const fs::path& playerFolder) {
  const fs::path folder = saveFolderOf(playerFolder);
  const std::string found = findPathIgnoringCase(folder.string(), characterFileName);
  // An existing file keeps its own spelling, so a write replaces it instead of adding a second
  // save that differs in case; the standard name is for a folder without one.
  return found.empty() ? folder / characterFileName : fs::path(found);
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write may be interrupted or take just part of the bytes; done marks where the next one
    // goes on.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::optional<SavedCharacter> readSaveFile(const fs::path& playerFolder) {
  const fs::path file = saveFileOf(playerFolder);
  SavedCharacter save;
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !readWholeFile(file.string(), save.body))
    return std::nullopt;
  // Whole seconds, the same precision that writeSaveFile sets, so times compare equal after a
  // round trip.
  save.savedAt = static_cast<std::int64_t>(status.st_mtime);
  return save;
}

bool writeSaveFile(const fs::path& playerFolder, const SavedCharacter& save, std::string& error) {
  const fs::path folder = saveFolderOf(playerFolder);
  // An existing folder is fine, but the parent of playerFolder must already be there.
  if ((::mkdir(playerFolder.c_str(), 0700) != 0 && errno != EEXIST) ||
      (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
    error = folder.string() + ": " + std::strerror(errno);
    return false;
  }
  const fs::path file = saveFileOf(playerFolder);
  // Written beside the target so that the rename stays on one file system and swaps the file in
  // whole; until then the old save is untouched.
  const fs::path fresh = file.string() + ".new";
  // O_TRUNC drops what an interrupted write left, and O_NOFOLLOW refuses a symbolic link at this
  // name.
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = fresh.string() + ": " + std::strerror(errno);
    return false;
  }
  const timespec times[2] = {{static_cast<time_t>(save.savedAt), 0},
                             {static_cast<time_t>(save.savedAt), 0}};
  // The time is set after the writes, which would change it, and before the rename, so the save
  // never appears under its real name with the time of copying and passes for a newer one.
  const bool written = writeAll(fd, save.body) && ::fsync(fd) == 0 && ::futimens(fd, times) == 0;
  // Kept because close may overwrite errno before the message is made.
  const int savedErrno = errno;
  ::close(fd);
  if (!written || ::rename(fresh.c_str(), file.c_str()) != 0) {
    error = file.string() + ": " + std::strerror(written ? errno : savedErrno);
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}
