/*
 * Gives a test its own working folder, environment values, game state and console. ScratchDir and
 * ScopedVariable save what they replace when built and put it back when destroyed. GameTest's
 * members are built before its constructor body, so the scratch folder is already current when the
 * game state is reset.
 */
#include "support/harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "console/grid.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : previous_(fs::current_path()) {
  std::random_device seed;
  for (;;) {
    path_ = fs::temp_directory_path() / ("quenmarl-test-" + std::to_string(seed()));
    // False means the name is already taken, so another is drawn; other failures throw.
    if (fs::create_directory(path_)) break;
  }
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Each folder is handed out before the walk descends into it, so one a test locked is opened in
  // time.
  for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::copyShippedData() const {
  fs::copy(QUENMARL_DATA_DIR, path_,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void ScratchDir::write(const std::string& relative, const std::string& content) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string ScratchDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied before the change, since setenv may invalidate getenv's pointer.
  if (const char* before = std::getenv(name_.c_str())) before_ = before;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedVariable::~ScopedVariable() {
  if (before_)
    ::setenv(name_.c_str(), before_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

GameTest::GameTest() {
  resetGameState();
  // Read before resetConsole and installed again after it, so the reset cannot lose the backend.
  ConsoleBackend* installed = consoleState().backend;
  resetConsole();
  installBackend(installed);
}

void GameTest::makeDefaultCharacter(const std::string& name) {
  game.name = name;
  game.race = 0;
  game.charClass = 0;
  setNewCharacterDefaults();
  game.prevX = 40;
  game.prevY = 13;
  game.netSlot = 2;
}

std::vector<std::string> entryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string trimmedRow(int row) {
  std::string text = rowText(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, erasing everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint32_t seedForQuietSteps(int steps) {
  for (std::uint32_t seed = 1;; ++seed) {
    seedRandom(seed);
    bool quiet = true;
    for (int step = 0; step < steps && quiet; ++step) {
      randomNumber();
      randomNumber();
      // The step's third draw decides: remainders 0 and 1 reject the seed.
      quiet = randomNumber() % 100 >= 2;
    }
    if (quiet) {
      // Rewinds the generator, so the caller's first draw is the first one tested.
      seedRandom(seed);
      return seed;
    }
  }
}
