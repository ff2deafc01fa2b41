/*
 * Copies text through while merging each run of two or more adjacent SGR sequences, keeping their
 * parameters in order because later ones override earlier ones.
 */
#include "console/terminal/sgr_joining.h"

namespace {

constexpr std::string_view sgrStart = "\x1b[";

// The length of an SGR sequence ("\e[" digits and ';' "m") at `at`; 0 if none.
std::size_t sgrLength(std::string_view text, std::size_t at) {
  if (text.substr(at, sgrStart.size()) != sgrStart) return 0;
  std::size_t end = at + sgrStart.size();
  while (end < text.size() && (text[end] == ';' || (text[end] >= '0' && text[end] <= '9'))) ++end;
  return end < text.size() && text[end] == 'm' ? end + 1 - at : 0;
}

}  // namespace

std::string joinSgr(std::string_view text) {
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = sgrLength(text, at);
    // A sequence with no neighbour is copied unchanged, so a lone "\e[m" gains no 0.
    if (length == 0 || sgrLength(text, at + length) == 0) {
      const std::size_t copied = length == 0 ? 1 : length;
      joined.append(text.substr(at, copied));
      at += copied;
      continue;
    }
    joined += sgrStart;
    bool first = true;
    for (; length != 0; at += length, length = sgrLength(text, at)) {
      // For "\e[97m", length 5 less the introducer's 2 and the final 'm' leaves "97".
      std::string_view parameters = text.substr(at + sgrStart.size(), length - sgrStart.size() - 1);
      if (!first) joined += ';';
      // An empty parameter list means reset, which has to be spelled out once joined.
      joined += parameters.empty() ? std::string_view("0") : parameters;
      first = false;
    }
    joined += 'm';
  }
  return joined;
}
