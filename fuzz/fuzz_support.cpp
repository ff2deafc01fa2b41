/*
 * Gives a fuzz target a private directory to run in and the helpers it checks results with. The
 * first WorkFolder built in a process creates the directory; later ones only change into it, and
 * each destructor changes back. The file helpers resolve their paths against that same directory,
 * so they need a WorkFolder to have been built first. A failed check removes the directory itself
 * before aborting, while a normal exit leaves this to an exit handler.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folderPrefix = "quenmarl-fuzz-";
fs::path workFolder;
fs::path startFolder;

void removeWorkFolder() {
  std::error_code ignored;
  fs::remove_all(workFolder, ignored);
}

// A fault ends the process without its exit handlers, so each process
// clears the folders that processes no longer running left behind.
void removeAbandonedFolders(const fs::path& base) {
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.rfind(folderPrefix, 0) != 0) continue;
    std::string pid = name.substr(folderPrefix.size());
    // Only the prefix followed by nothing but digits counts as a process's folder, so other names
    // that share the prefix are left alone.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (!fs::exists(fs::path("/proc") / pid, ignored)) fs::remove_all(it->path(), ignored);
  }
}

void makeWorkFolder(bool shippedData) {
  std::error_code error;
  fs::path base =
      fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  removeAbandonedFolders(base);
  workFolder = base / (std::string(folderPrefix) + std::to_string(::getpid()));
  // The sweep above keeps a folder whose process id is running, and this process's own id is. A
  // folder left by an earlier process with the same id is therefore removed here.
  fs::remove_all(workFolder, error);
  if (!fs::create_directory(workFolder, error))
    fuzzFailure(__FILE__, __LINE__, "cannot make " + workFolder.string());
  if (shippedData)
    fs::copy(QUENMARL_DATA_DIR, workFolder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::atexit(removeWorkFolder);
}

}  // namespace

WorkFolder::WorkFolder(bool shippedData) {
  // shippedData matters only in the call that makes the folder; later objects reuse it whatever
  // they pass.
  if (workFolder.empty()) makeWorkFolder(shippedData);
  // There is one startFolder for the process, so WorkFolder objects must not nest: an inner one
  // would overwrite the outer one's way back.
  startFolder = fs::current_path();
  fs::current_path(workFolder);
}

WorkFolder::~WorkFolder() { fs::current_path(startFolder); }

void writeFile(const std::string& relative, const std::string& content) {
  fs::path file = workFolder / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing before the test brings out errors that buffering would hide until the destructor. A
  // failed open is caught here too.
  if (!out.flush()) fuzzFailure(__FILE__, __LINE__, "cannot write " + file.string());
}

std::string readFile(const std::string& relative) {
  // A file that cannot be opened reads as an empty string.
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
  // abort() runs no exit handlers, so the folder has to go now.
  removeWorkFolder();
  std::abort();
}

std::vector<std::string> expectedLines(const std::string& text,
                                       const std::vector<std::size_t>& limits) {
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
    std::string line =
        text.substr(at, lineFeed == std::string::npos ? std::string::npos : lineFeed - at);
    at = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
    if (lineFeed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    // The length is tested after the CR is dropped, so with limit 3 "abc\r\n" fits. "abcd\nxy"
    // with limits 3, 3 gives "abc" and then an empty line.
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
  for (char byte : text) {
    // Without the unsigned conversion, a byte such as 0xE9 could be negative and print as ffffffe9
    // rather than e9.
    const auto c = static_cast<unsigned char>(byte);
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
