/*
 * Formats events as single log lines with a UTC time stamp and key="value" fields. quotedText
 * keeps a value from breaking out of its quotes or its line, and also produces JSON strings.
 */
#include <cstdio>
#include <ctime>

#include "serve/core/core.h"

std::string quotedText(std::string_view text, bool json) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed, and a negative value would break the comparisons and the shift
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || (!json && byte >= 0x7F)) {
      out += json ? "\\u00" : "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void logEvent(std::string_view event,
              std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // Event and keys are written unquoted, so callers should pass plain words; only values are
  // escaped.
  std::string line = std::string(stamp) + " " + std::string(event);
  for (const auto& [key, value] : fields) {
    line.append(" ").append(key).append("=").append(quotedText(value, false));
  }
  line += '\n';
  // One call for the whole line keeps lines from several threads of this process apart.
  std::fwrite(line.data(), 1, line.size(), stderr);
}
