// After an unclean stop the index has recordings without an end. The file
// holds the game: its last frame gives the length. The game lost its
// terminal when the server died, which is a hang-up to it.
#include <array>
#include <fstream>

#include "serve/storage/storage.h"

namespace {

constexpr int hangUpStatus = 128 + 1;  // as the shell reports SIGHUP
constexpr std::size_t frameHeaderSize = 12;

std::uint32_t littleEndian(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The seconds of the last whole frame's header, if the file has one.
std::optional<std::int64_t> lastFrameSeconds(const std::filesystem::path& file) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(file, code)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, code);
  if (code) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::optional<std::int64_t> last;
  std::array<char, frameHeaderSize> header{};
  std::uint64_t offset = 0;
  while (offset + frameHeaderSize <= size && in.read(header.data(), header.size())) {
    const std::uint64_t end = offset + frameHeaderSize + littleEndian(header.data() + 8);
    if (end > size) break;
    last = littleEndian(header.data());
    offset = end;
    in.seekg(static_cast<std::streamoff>(offset));
  }
  return last;
}

}  // namespace

Recording repairedRecording(const OpenRecording& open,
                            const std::filesystem::path& recordingsFolder) {
  const auto file = recordingsFolder / open.name / (std::to_string(open.id) + ".ttyrec");
  const std::int64_t last = lastFrameSeconds(file).value_or(open.started);
  return {open.id, open.started, std::max(last, open.started), hangUpStatus};
}

int repairRecordings(Store& store, const std::string& host,
                     const std::filesystem::path& recordingsFolder) {
  int repaired = 0;
  for (const OpenRecording& open : store.unfinishedRecordings(host)) {
    const Recording mended = repairedRecording(open, recordingsFolder);
    store.finishRecording(mended.id, mended.ended, mended.status);
    ++repaired;
  }
  return repaired;
}
