/*
 * Puts a pipe, an endless device or a folder where a regular file is expected, and limits how long
 * a blocked read can last.
 */
#include "support/hostile_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

void placeHostileFile(const ScratchDir& scratch, const std::string& kind,
                      const std::string& relative) {
  const fs::path path = scratch.path() / relative;
  fs::remove_all(path);
  fs::create_directories(path.parent_path());
  if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  }
  if (kind == "zero") fs::create_symlink("/dev/zero", path);
  if (kind == "folder") fs::create_directory(path);
}

// SIGALRM ends the whole process by default.
HangGuard::HangGuard() { alarm(20); }
HangGuard::~HangGuard() { alarm(0); }
