#include <algorithm>
#include <limits>

#include "game/game.h"

std::int32_t saturatingAdd(std::int32_t value, std::int64_t amount) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value + amount, low, high));
}
