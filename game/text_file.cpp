#include "game/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Far above any file the game ships or writes; a larger one is read this far.
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

// Opens without waiting (a FIFO in a file's place would wait for a writer) and
// accepts only a regular file, so a pipe, device or folder reads as missing.
int openRegularFile(const std::string& path, std::size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
  return fd;
}

// Read straight into the text, in steps of the file's size as fstat gives it
// (a file may grow meanwhile), up to the limit.
bool readUpToLimit(int fd, std::size_t expected, std::string& content) {
  std::size_t step = std::clamp<std::size_t>(expected + 1, 4096, maxFileBytes);
  while (content.size() < maxFileBytes) {
    const std::size_t done = content.size();
    content.resize(std::min(done + step, maxFileBytes));
    const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
    content.resize(done + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    step = std::min(step * 2, maxFileBytes);
  }
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& content) {
  std::size_t size = 0;
  const int fd = openRegularFile(path, size);
  if (fd < 0) return false;
  std::string text;
  const bool read = readUpToLimit(fd, size, text);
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
