// The leaders' characters in a player's NET folder, where the game's network
// view reads them: slot n is NET/0n.DAT (10.DAT the tenth). The folder is the
// game's to write, so nothing here follows a link it may have left: each
// file is made beside its final name and renamed over it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/games/games.h"

namespace {

constexpr std::size_t slots = 10;

std::string slotName(std::size_t slot) {
  // Appended: g++ 12 at -O3 warns (-Wrestrict) of a literal added before a string.
  return std::string(slot < 10 ? "0" : "").append(std::to_string(slot)).append(".DAT");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t length = ::write(fd, text.data() + written, text.size() - written);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return false;
    written += static_cast<std::size_t>(length);
  }
  return true;
}

bool writeSlot(int folder, std::size_t slot, const std::string& save, std::string& error) {
  const std::string name = slotName(slot);
  const std::string temporary = name + ".new";
  ::unlinkat(folder, temporary.c_str(), 0);
  Descriptor file(::openat(folder, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  bool ok = file.get() >= 0 && writeAll(file.get(), save) &&
            ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!ok) {
    error = "NET/" + name + ": " + std::strerror(errno);
    ::unlinkat(folder, temporary.c_str(), 0);
  }
  return ok;
}

}  // namespace

bool fillNetFolder(const std::filesystem::path& playerFolder, const std::vector<std::string>& saves,
                   std::string& error) {
  Descriptor folder(::open(playerFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Descriptor net(folder.get() < 0 ? -1
                                  : ::openat(folder.get(), "NET",
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (net.get() < 0) {
    error = (playerFolder / "NET").string() + ": " + std::strerror(errno);
    return false;
  }
  for (std::size_t slot = 1; slot <= slots; ++slot) {
    if (slot <= saves.size()) {
      if (!writeSlot(net.get(), slot, saves[slot - 1], error)) return false;
    } else if (::unlinkat(net.get(), slotName(slot).c_str(), 0) != 0 && errno != ENOENT) {
      error = "NET/" + slotName(slot) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
