/*
 * Copies the console's whole cell grid into `frames` each time the backend calls the hook that the
 * constructor installed. The hook is a plain function, so the recorder travels as its context
 * pointer and must stay at one address while installed. The readers take a frame index first and
 * hand the grid to frameText and frameAttr, which also work on a grid from elsewhere.
 */
#include "support/screen_recorder.h"

namespace {

void recordFrame(void* recorder) {
  static_cast<ScreenRecorder*>(recorder)->frames.push_back(consoleState().cells);
}

}  // namespace

ScreenRecorder::ScreenRecorder(HeadlessBackend& backend, At moment)
    : backend_(backend), moment_(moment) {
  if (moment_ == At::keyRead) {
    backend_.onKeyRead = recordFrame;
    backend_.onKeyReadContext = this;
  } else {
    backend_.onPresent = recordFrame;
    backend_.onPresentContext = this;
  }
}

ScreenRecorder::~ScreenRecorder() {
  // Clears the hook only while its context is still this recorder, so one installed later by
  // somebody else survives.
  if (moment_ == At::keyRead && backend_.onKeyReadContext == this) {
    backend_.onKeyRead = nullptr;
    backend_.onKeyReadContext = nullptr;
  } else if (moment_ == At::present && backend_.onPresentContext == this) {
    backend_.onPresent = nullptr;
    backend_.onPresentContext = nullptr;
  }
}

std::string ScreenRecorder::row(std::size_t index, int row, int column, int length) const {
  return frameText(frames.at(index), row, column, length);
}

std::uint8_t ScreenRecorder::attr(std::size_t index, int column, int row) const {
  return frameAttr(frames.at(index), column, row);
}

std::string ScreenRecorder::dump(std::size_t index) const {
  std::string text;
  for (int y = 0; y < screenHeight; ++y) {
    for (char c : row(index, y))
      text.push_back(static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126 ? '?'
                                                                                               : c);
    text.push_back('\n');
  }
  return text;
}

// Stops at the right edge, so a length of `screenWidth` from column 10 gives `screenWidth` - 10
// characters.
std::string frameText(const CellGrid& frame, int row, int column, int length) {
  std::string text;
  for (int x = column; x < column + length && x < screenWidth; ++x)
    text.push_back(static_cast<char>(frame[static_cast<std::size_t>(row * screenWidth + x)].ch));
  return text;
}

std::uint8_t frameAttr(const CellGrid& frame, int column, int row) {
  return frame[static_cast<std::size_t>(row * screenWidth + column)].attr;
}
