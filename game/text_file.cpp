#include "game/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// Far above any file the game ships or writes; a larger one is read this far.
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

// Opens without waiting (a FIFO in a file's place would wait for a writer) and
// accepts only a regular file, so a pipe, device or folder reads as missing.
int openRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readUpToLimit(int fd, std::string& content) {
  std::array<char, 65536> buffer;
  while (content.size() < maxFileBytes) {
    const std::size_t wanted = std::min(buffer.size(), maxFileBytes - content.size());
    const ssize_t got = ::read(fd, buffer.data(), wanted);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& content) {
  const int fd = openRegularFile(path);
  if (fd < 0) return false;
  std::string text;
  const bool read = readUpToLimit(fd, text);
  ::close(fd);
  if (read) content = std::move(text);
  return read;
}

bool LineReader::open(const std::string& path) {
  open_ = readWholeFile(path, text_);
  return open_;
}

std::string LineReader::next(std::size_t maxLength) {
  if (!open_ || stopped_ || position_ >= text_.size()) {
    stopped_ = true;
    return {};
  }
  std::size_t end = text_.find('\n', position_);
  bool hasBreak = end != std::string::npos;
  if (!hasBreak) end = text_.size();
  std::string line = text_.substr(position_, end - position_);
  position_ = hasBreak ? end + 1 : end;
  if (!line.empty() && line.back() == '\r' && hasBreak) line.pop_back();
  if (line.size() > maxLength) {
    line.resize(maxLength);
    stopped_ = true;
  }
  return line;
}
