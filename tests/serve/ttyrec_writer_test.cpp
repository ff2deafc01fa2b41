/*
 * Writes terminal recordings with TtyrecWriter and reads them back with a small reader of its own,
 * so that a mistake in the writer's format is not hidden by shared code. The cases cover times and
 * bytes kept exactly, a stop at the size limit that leaves only whole frames, and a write the
 * system refuses. Each uses one file named after the process, removed before and after.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

struct Frame {
  std::uint32_t seconds;
  std::uint32_t micros;
  std::string bytes;
};

// Takes the highest byte first and shifts it up. The cast matters where char is signed: a byte
// such as 0xff would otherwise become -1 and set all the higher bits.
std::uint32_t littleEndian(const std::string& text, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
  return value;
}

// A reader written from the format alone: 12-byte headers of three
// little-endian 32-bit numbers, each followed by its bytes.
std::vector<Frame> readTtyrec(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::vector<Frame> frames;
  std::size_t at = 0;
  while (at < text.size()) {
    EXPECT_LE(at + 12, text.size()) << "a cut header";
    // EXPECT does not stop the loop, so a cut header has to end it here before littleEndian reads
    // past the text.
    if (at + 12 > text.size()) break;
    const std::uint32_t length = littleEndian(text, at + 8);
    EXPECT_LE(at + 12 + length, text.size()) << "a cut frame";
    frames.push_back(
        {littleEndian(text, at), littleEndian(text, at + 4), text.substr(at + 12, length)});
    at += 12 + length;
  }
  return frames;
}

class TtyrecWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("ttyrec-" + std::to_string(getpid()) + ".ttyrec");
    fs::remove(file_);
  }
  void TearDown() override { fs::remove(file_); }
  fs::path file_;
};

TEST_F(TtyrecWriterTest, FramesReadBackWithTheirTimesAndBytes) {
  using namespace std::chrono;
  const system_clock::time_point first{seconds(1766100000) + microseconds(250000)};
  // The length is given because the text holds a zero byte, where a plain C string would end.
  const std::string binary("\x1b[1;31m\0\xff\r\n", 11);
  const std::string large(70000, 'x');  // more than 16 bits of length
  {
    TtyrecWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(file_, 1 << 20, error)) << error;
    EXPECT_TRUE(writer.write(first, "hello"));
    EXPECT_TRUE(writer.write(first + microseconds(1999999), binary));
    EXPECT_TRUE(writer.write(first + seconds(3), large));
  }
  const auto frames = readTtyrec(file_);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].seconds, 1766100000u);
  EXPECT_EQ(frames[0].micros, 250000u);
  EXPECT_EQ(frames[0].bytes, "hello");
  // 250000 + 1999999 = 2249999 microseconds, so the time carries two seconds over and leaves
  // 249999.
  EXPECT_EQ(frames[1].seconds, 1766100002u);
  EXPECT_EQ(frames[1].micros, 249999u);
  EXPECT_EQ(frames[1].bytes, binary);
  EXPECT_EQ(frames[2].bytes, large);
}

TEST_F(TtyrecWriterTest, StopsWholeAtItsLimitAndNeverOverwrites) {
  TtyrecWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(file_, 40, error)) << error;
  const auto now = std::chrono::system_clock::now();
  EXPECT_TRUE(writer.write(now, std::string(20, 'a')));  // 32 bytes
  // A 12-byte header and 20 bytes make 32; a second such frame would reach 64, past the limit of
  // 40, so none of it is written.
  EXPECT_FALSE(writer.write(now, std::string(20, 'b')));
  EXPECT_FALSE(writer.write(now, "c")) << "nothing after the file is full";
  EXPECT_FALSE(writer.recording());
  EXPECT_EQ(writer.stopReason(), "full at 32 bytes");
  writer.close();
  const auto frames = readTtyrec(file_);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, std::string(20, 'a'));

  TtyrecWriter second;
  EXPECT_FALSE(second.open(file_, 40, error)) << "an existing recording is kept";
}

// A disk that refuses the bytes (here the file-size limit, as a full disk
// would): the recording stops and says why.
TEST_F(TtyrecWriterTest, AFailedWriteStopsTheRecordingWithTheReason) {
  TtyrecWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(file_, 1 << 20, error)) << error;
  const auto now = std::chrono::system_clock::now();
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // By default this signal ends the process when a file grows past the limit; ignored, it lets the
  // write fail with EFBIG instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered, so it can be raised again without special rights. The frame
  // needs 112 bytes and 16 are allowed.
  const rlimit small{16, before.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and checked only after the limit is put back, because the limit holds for
  // the whole process, including test output sent to a file.
  const bool written = writer.write(now, std::string(100, 'a'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(writer.recording());
  EXPECT_EQ(writer.stopReason(), std::strerror(EFBIG));
}

}  // namespace
