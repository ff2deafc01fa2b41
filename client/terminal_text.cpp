// Text on its way between the terminal and the server: keys as the UTF-8 a
// text frame must carry, and the server's words without control bytes.
#include "client/connect.h"

namespace {

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

}  // namespace

std::string takeKeys(std::string& pending) {
  std::string ready;
  std::size_t i = 0;
  while (i < pending.size()) {
    const std::size_t length = sequenceLength(static_cast<unsigned char>(pending[i]));
    if (length == 0) {
      ++i;
      continue;
    }
    if (i + length > pending.size()) break;
    bool whole = true;
    for (std::size_t k = 1; k < length; ++k)
      whole = whole && (static_cast<unsigned char>(pending[i + k]) & 0xc0) == 0x80;
    if (whole) ready.append(pending, i, length);
    i += whole ? length : 1;
  }
  pending.erase(0, i);
  return ready;
}

std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}
