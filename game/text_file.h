// Reading the game's text files a line at a time with a length limit: a line
// ends at LF, a CR just before the LF is dropped, and once a line is longer
// than its limit (or the file ends) every later read gives the empty text.
#pragma once

#include <cstddef>
#include <string>

class LineReader {
 public:
  LineReader() = default;
  explicit LineReader(std::string text) : text_(std::move(text)), open_(true) {}
  // Reads the whole file; false when it cannot be opened.
  bool open(const std::string& path);
  std::string next(std::size_t maxLength);

 private:
  std::string text_;
  std::size_t position_ = 0;
  bool open_ = false;
  bool stopped_ = false;
};

// The content of a regular file (at most its first MiB), or false when it
// cannot be opened or read, or is not a regular file.
bool readWholeFile(const std::string& path, std::string& content);
