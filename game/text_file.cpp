#include "game/text_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

bool readWholeFile(const std::string& path, std::string& content) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  content = text.str();
  return true;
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
