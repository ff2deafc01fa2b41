#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path workFolder;
fs::path startFolder;

void removeWorkFolder() {
  std::error_code ignored;
  fs::remove_all(workFolder, ignored);
}

void makeWorkFolder(bool shippedData) {
  std::error_code error;
  fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "quenmarl-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fuzzFailure(__FILE__, __LINE__, "cannot make a work folder in " + base.string());
  workFolder = pattern;
  if (shippedData)
    fs::copy(QUENMARL_DATA_DIR, workFolder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::atexit(removeWorkFolder);
}

}  // namespace

WorkFolder::WorkFolder(bool shippedData) {
  if (workFolder.empty()) makeWorkFolder(shippedData);
  startFolder = fs::current_path();
  fs::current_path(workFolder);
}

WorkFolder::~WorkFolder() { fs::current_path(startFolder); }

void writeFile(const std::string& relative, const std::string& content) {
  fs::path file = workFolder / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) fuzzFailure(__FILE__, __LINE__, "cannot write " + file.string());
}

std::string readFile(const std::string& relative) {
  std::ifstream in(workFolder / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void removePath(const std::string& relative) {
  std::error_code ignored;
  fs::remove_all(workFolder / relative, ignored);
}

void fuzzFailure(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
  std::abort();
}

std::vector<std::string> expectedLines(const std::string& text, const std::vector<std::size_t>& limits) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool stopped = false;
  for (std::size_t limit : limits) {
    if (stopped || at >= text.size()) {
      stopped = true;
      lines.emplace_back();
      continue;
    }
    std::size_t lineFeed = text.find('\n', at);
    std::string line = text.substr(at, lineFeed == std::string::npos ? std::string::npos : lineFeed - at);
    at = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
    if (lineFeed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) {
      line.resize(limit);
      stopped = true;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::size_t> repeatedLimit(std::size_t limit, std::size_t count) {
  return std::vector<std::size_t>(count, limit);
}

std::string printable(const std::string& text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      shown.push_back(static_cast<char>(c));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  return shown + "\"";
}
