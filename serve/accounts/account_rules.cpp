#include <algorithm>

#include "serve/accounts/accounts.h"

namespace {

constexpr std::size_t longestName = 19;
constexpr std::size_t shortestPassword = 8;
constexpr std::size_t longestPassword = 128;

bool nameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The bytes a UTF-8 sequence starting with `lead` takes, 0 for a byte
// that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// Allowed range of the byte after the lead: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char second) {
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return second >= low && second <= high;
}

// Characters of valid UTF-8 text; none when the bytes are not valid UTF-8.
std::optional<std::size_t> utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? !secondByteFits(lead, byte) : (byte & 0xC0) != 0x80) return std::nullopt;
    }
    i += length;
  }
  return count;
}

}  // namespace

std::string nameProblem(std::string_view name) {
  if (name.empty() || name.size() > longestName) return "A name has 1 to 19 characters.";
  if (!std::all_of(name.begin(), name.end(), nameCharacter))
    return "A name uses only the letters a to z and the digits 0 to 9.";
  return {};
}

std::string passwordProblem(std::string_view password) {
  const auto length = utf8Length(password);
  if (!length) return "A password must be valid text.";
  if (*length < shortestPassword || *length > longestPassword)
    return "A password has 8 to 128 characters.";
  if (password.find('\0') != std::string_view::npos) return "A password must be valid text.";
  return {};
}
