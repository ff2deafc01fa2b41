// Test support: a fresh game and console on the headless backend, scripted
// keys, a scratch working directory, and running game code to its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/headless.h"
#include "game/game.h"
#include "support/outcome.h"
#include "support/screen_recorder.h"

// Key presses as the console delivers them.
inline const std::string keyUpPress = keyPress(extended::up);
inline const std::string keyDownPress = keyPress(extended::down);
inline const std::string keyLeftPress = keyPress(extended::left);
inline const std::string keyRightPress = keyPress(extended::right);
inline std::string functionKeyPress(int n) { return keyPress(extended::function(n)); }  // F1-F12
inline const std::string escPress = "\x1b";
inline const std::string enterPress = "\r";

// A scratch folder that is the working directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  // Copies the shipped data files (logo and zone/) here.
  void copyShippedData() const;
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// An environment variable set (or, with no value, unset) while the object
// lives, and put back as it was afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// Fixture: a fresh GameState and console, a headless backend and a scratch
// working directory.
class GameTest : public ::testing::Test {
 protected:
  GameTest();
  void keys(const std::vector<std::string>& presses) { backend.addPresses(presses); }
  void typeText(const std::string& bytes) { backend.addBytes(bytes); }
  RunResult run(const std::function<void()>& body) { return runGameCode(body); }
  // A new character with the defaults, at (40, 13) in zone 1.
  void makeDefaultCharacter(const std::string& name = "Bob");

  ScratchDir scratch;
  HeadlessBackend backend;
};

// A seed under which `steps` ordinary steps (hp and mp at or below their
// maxima: three draws a step) roll no encounter.
std::uint32_t seedForQuietSteps(int steps);

// The names of the entries in `folder`, sorted.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

// The row's text, with trailing blanks removed.
std::string trimmedRow(int row);
