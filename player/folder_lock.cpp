// The lock file in a player folder's save folder: flock'd by the game that
// plays there, with that game's process id inside for the message another
// game shows. The kernel lets go of a flock when its holder dies, so a lock
// left by a killed game never blocks the next start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "game/game.h"
#include "player/player_folder.h"

namespace {

constexpr const char* lockFileName = "quenmarl.lock";

pid_t readHolder(int fd) {
  char text[32] = {};
  const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
  pid_t holder = 0;
  if (length > 0) std::from_chars(text, text + length, holder);
  return holder > 0 ? holder : 0;
}

// Cut short only when an older, longer id is there: a truncation costs the
// file system far more than the write, and ids are mostly the same length.
void writeHolder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  struct stat info {};
  const bool longer = ::fstat(fd, &info) != 0 || info.st_size > static_cast<off_t>(text.size());
  [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  if (longer) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(text.size()));
  }
}

}  // namespace

PlayerFolderLock::PlayerFolderLock(PlayerFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

PlayerFolderLock& PlayerFolderLock::operator=(PlayerFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PlayerFolderLock::~PlayerFolderLock() { release(); }

void PlayerFolderLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string playerFolderLockPath(const std::string& folder) {
  return joinPath(saveFolderIn(folder), lockFileName);
}

LockOutcome lockPlayerFolder(const std::string& folder, PlayerFolderLock& lock, pid_t& holder,
                             std::string& error) {
  holder = 0;
  const std::string path = playerFolderLockPath(folder);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return LockOutcome::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) holder = readHolder(fd);
    ::close(fd);
    if (reason == EWOULDBLOCK) return LockOutcome::busy;
    error = path + ": " + std::strerror(reason);
    return LockOutcome::failed;
  }
  writeHolder(fd);
  lock = PlayerFolderLock(fd);
  return LockOutcome::taken;
}
