// The grids a player saw while game code ran on the headless backend, kept
// for reading afterwards: messages that a later clear wipes, and screens that
// clear themselves before they hand over, can still be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/grid.h"
#include "console/headless.h"

class ScreenRecorder {
 public:
  // At every key read, or at every present (one before each key read and
  // each pause).
  enum class At { keyRead, present };

  explicit ScreenRecorder(HeadlessBackend& backend, At moment = At::keyRead);
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  std::size_t size() const { return frames.size(); }
  // Row text and attributes of frame `index`.
  std::string row(std::size_t index, int row, int column = 0, int length = screenWidth) const;
  std::uint8_t attr(std::size_t index, int column, int row) const;
  std::string dump(std::size_t index) const;

  std::vector<CellGrid> frames;

 private:
  HeadlessBackend& backend_;
  At moment_;
};

std::string frameText(const CellGrid& frame, int row, int column, int length);
std::uint8_t frameAttr(const CellGrid& frame, int column, int row);
