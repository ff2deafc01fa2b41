// The headless backend: keys come from a script, nothing is drawn, and the
// program's end is an exception the caller catches. Tests, fuzzers, the soak
// and the benchmark drive the real game code through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/grid.h"

// Thrown when the game ends the program (quit, death, a picker's Esc).
struct ProgramEnded {
  int exitCode;
};
// Thrown when a key is wanted and the script has none left.
struct ScriptExhausted {};

class HeadlessBackend : public ConsoleBackend {
 public:
  // Each element is one key press: a byte, or a 0/224 prefix pair.
  explicit HeadlessBackend(std::vector<std::string> presses = {});
  ~HeadlessBackend() override;

  void addPresses(const std::vector<std::string>& presses);
  void addBytes(std::string_view bytes);  // one press per byte

  void present(const CellGrid& cells, int cursorX, int cursorY, bool cursorVisible) override;
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override;
  void sleepMilliseconds(int) override {}
  void setTitle(const char*) override {}
  [[noreturn]] void end(int exitCode) override;

  std::size_t keysRead() const { return keysRead_; }
  std::size_t presents() const { return presents_; }
  // Highest stack depth (bytes below the first read) seen at a key read.
  std::size_t deepestKeyRead() const { return deepest_; }
  // Called before every key read with the grid as it stands.
  void (*onKeyRead)(void* context) = nullptr;
  void* onKeyReadContext = nullptr;
  // Called after every present, the presented grid being the console's.
  void (*onPresent)(void* context) = nullptr;
  void* onPresentContext = nullptr;

 private:
  std::deque<std::string> presses_;
  std::size_t keysRead_ = 0;
  std::size_t presents_ = 0;
  std::uintptr_t firstFrame_ = 0;
  std::size_t deepest_ = 0;
  ConsoleBackend* previous_ = nullptr;
};

// Key presses for extended keys, as the console delivers them.
std::string extendedKey(int secondCode, bool greyPrefix = true);

// Reading the grid.
std::string rowText(int row);  // the row's bytes as text (80 characters)
std::string rowText(int row, int column, int length);
std::uint8_t charAt(int column, int row);
std::uint8_t attrAt(int column, int row);
std::string screenDump();  // every row, for failure messages
