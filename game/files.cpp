#include <algorithm>
#include <cctype>
#include <filesystem>

#include "game/game.h"

namespace fs = std::filesystem;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The exact name wins; otherwise the first entry that differs only in case;
// otherwise the name as given, for creating it.
std::string findPathIgnoringCase(const std::string& folder, const std::string& name) {
  fs::path exact = fs::path(folder) / name;
  std::error_code error;
  if (fs::exists(exact, error)) return exact.string();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (sameIgnoringCase(it->path().filename().string(), name)) return it->path().string();
  return exact.string();
}
