/*
 * Appends output to a new file as timed frames, a 12-byte header before each chunk, until the size
 * limit or a failed write closes it. After that, write returns false until open succeeds again,
 * and stopReason_ keeps the cause.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/games/games.h"

namespace {

// Lowest byte first on any machine: 258 becomes 02 01 00 00.
void putLittleEndian(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    // May take fewer bytes than asked, so the loop continues from the first unwritten one.
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

TtyrecWriter::~TtyrecWriter() { close(); }

bool TtyrecWriter::open(const std::filesystem::path& file, std::uint64_t limit,
                        std::string& error) {
  close();
  // O_EXCL makes an existing file an error, so nothing is overwritten.
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd_ < 0) {
    error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  written_ = 0;
  limit_ = limit;
  stopReason_.clear();
  return true;
}

bool TtyrecWriter::write(std::chrono::system_clock::time_point when, std::string_view bytes) {
  constexpr std::size_t headerSize = 12;
  if (fd_ < 0 || bytes.size() > UINT32_MAX) return false;
  // The header counts too: at 80 written and a limit of 100, 8 bytes still fit, 9 do not.
  if (written_ + headerSize + bytes.size() > limit_) {
    close();
    stopReason_ = "full at " + std::to_string(written_) + " bytes";
    return false;
  }
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // Only the part below a second: 5.25 s gives 5 and 250000.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since - seconds);
  std::string frame(headerSize, '\0');
  putLittleEndian(frame.data(), static_cast<std::uint32_t>(seconds.count()));
  putLittleEndian(frame.data() + 4, static_cast<std::uint32_t>(micros.count()));
  putLittleEndian(frame.data() + 8, static_cast<std::uint32_t>(bytes.size()));
  frame.append(bytes);
  if (!writeAll(fd_, frame.data(), frame.size())) {
    // Taken before close(), which can change errno.
    stopReason_ = std::strerror(errno);
    close();
    return false;
  }
  written_ += frame.size();
  return true;
}

void TtyrecWriter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
