/*
 * Installs itself as the console's backend for its lifetime and answers each request for keys with
 * the next scripted press. Running out of presses, or the game ending, unwinds to the caller as an
 * exception. The free functions read the shared grid directly, so they show what was drawn even
 * before it is presented.
 */
#include "console/headless.h"

#include <algorithm>
#include <cstdio>

HeadlessBackend::HeadlessBackend(std::vector<std::string> presses)
    : presses_(presses.begin(), presses.end()), previous_(consoleState().backend) {
  installBackend(this);
}

HeadlessBackend::~HeadlessBackend() {
  // A backend installed later stays in place. The previous one is not owned, so it must outlive
  // this object.
  if (consoleState().backend == this) installBackend(previous_);
}

void HeadlessBackend::addPresses(const std::vector<std::string>& presses) {
  presses_.insert(presses_.end(), presses.begin(), presses.end());
}

void HeadlessBackend::addBytes(std::string_view bytes) {
  for (char byte : bytes) presses_.emplace_back(1, byte);
}

void HeadlessBackend::present(const CellGrid&, int, int, bool) {
  ++presents_;
  if (onPresent) onPresent(onPresentContext);
}

void HeadlessBackend::readKeyBytes(std::deque<std::uint8_t>& bytes) {
  auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (firstFrame_ == 0) firstFrame_ = frame;
  // Depth assumes a stack that grows downwards: a first read at 0x8000 and a later one at 0x7F00
  // give 256.
  if (frame < firstFrame_) deepest_ = std::max<std::size_t>(deepest_, firstFrame_ - frame);
  if (onKeyRead) onKeyRead(onKeyReadContext);
  if (presses_.empty()) throw ScriptExhausted{};
  // A press goes over whole, so a prefix byte and its second code arrive together.
  for (char byte : presses_.front()) bytes.push_back(static_cast<std::uint8_t>(byte));
  presses_.pop_front();
  ++keysRead_;
}

void HeadlessBackend::end(int exitCode) { throw ProgramEnded{exitCode}; }

std::string extendedKey(int secondCode, bool greyPrefix) {
  // Built from a character list because a prefix of 0 would end a C string.
  return std::string{static_cast<char>(greyPrefix ? 224 : 0), static_cast<char>(secondCode)};
}

std::string rowText(int row, int column, int length) {
  std::string text;
  // Cut at the right edge: column 75 with length 10 gives 5 characters.
  for (int x = column; x < column + length && x < screenWidth; ++x)
    text.push_back(static_cast<char>(cellAt(x, row).ch));
  return text;
}

std::string rowText(int row) { return rowText(row, 0, screenWidth); }

std::uint8_t charAt(int column, int row) { return cellAt(column, row).ch; }
std::uint8_t attrAt(int column, int row) { return cellAt(column, row).attr; }

std::string screenDump() {
  std::string dump;
  for (int row = 0; row < screenHeight; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    dump += label;
    for (char c : rowText(row))
      dump.push_back(static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126 ? '?'
                                                                                               : c);
    dump += "|\n";
  }
  return dump;
}
