// The digit rows "1 2 3 4 5 6 7 8 9 0" of the setup screen and the network
// slot row pick a number from 1 to 10 by one key.
#pragma once

#include <cstdint>

// The digit, 10 for 0, or `current` for any other key.
constexpr std::int32_t pickedNumber(int key, std::int32_t current) {
  if (key >= '1' && key <= '9') return key - '0';
  if (key == '0') return 10;
  return current;
}
