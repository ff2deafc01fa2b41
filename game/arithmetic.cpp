/*
 * Does 32-bit sums and decimal parsing in 64 bits, so that results stop at the nearest limit
 * instead of wrapping.
 */
#include <algorithm>
#include <limits>

#include "game/game.h"

std::int32_t saturatingAdd(std::int32_t value, std::int64_t amount) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value + amount, low, high));
}

std::int32_t saturatingDecimal(std::string_view text, std::string_view blanks) {
  std::size_t i = text.find_first_not_of(blanks);
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::int64_t value = 0;
  // One above the largest int32, so "-2147483648" survives negation; positive values lose that
  // extra one in the last line. Capping at every digit also keeps value * 10 from overflowing on
  // long input.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(limit, value * 10 + (text[i] - '0'));
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, limit - 1));
}
