// Things other than a regular file put where the game expects one, and a
// guard that ends a test whose read would wait forever.
#pragma once

#include <array>
#include <string>

#include "support/harness.h"

// "fifo" a named pipe, "zero" a link to /dev/zero, "folder" a directory.
inline constexpr std::array<const char*, 3> hostileKinds = {"fifo", "zero", "folder"};

// Replaces whatever stands at `relative` below the scratch folder.
void placeHostileFile(const ScratchDir& scratch, const std::string& kind,
                      const std::string& relative);

// The alarm ends the run as a failure if a read blocks.
struct HangGuard {
  HangGuard();
  ~HangGuard();
};
