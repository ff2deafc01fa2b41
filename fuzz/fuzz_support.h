// What the fuzz targets share: a working folder of their own for the whole
// process, file helpers, a check that aborts with a message libFuzzer keeps,
// and an independent reading of the line rules the game's text files follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The working directory while one input runs: a folder of the process's own
// (in /dev/shm when there is one, so saves cost no disk syncs), made on first
// use and removed at exit. With `shippedData` the logo and zone files are
// copied in when it is made. Leaving returns to the directory libFuzzer
// started in, where its corpus and artifact paths point.
class WorkFolder {
 public:
  explicit WorkFolder(bool shippedData);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
};

void writeFile(const std::string& relative, const std::string& content);
std::string readFile(const std::string& relative);
void removePath(const std::string& relative);

[[noreturn]] void fuzzFailure(const char* file, int line, const std::string& what);
#define FUZZ_CHECK(condition, what)                                                           \
  do {                                                                                        \
    if (!(condition)) fuzzFailure(__FILE__, __LINE__, std::string(#condition ": ") + (what)); \
  } while (0)

// The lines of `text` as the game reads them, one per limit: a line ends at
// LF, a CR just before that LF is dropped, and once a line is longer than its
// limit (kept cut to it) or the text has ended, every later line is empty.
std::vector<std::string> expectedLines(const std::string& text,
                                       const std::vector<std::size_t>& limits);
std::vector<std::size_t> repeatedLimit(std::size_t limit, std::size_t count);

// Bytes shown readably in a failure message.
std::string printable(const std::string& text);
