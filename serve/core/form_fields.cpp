/*
 * Picks single values out of request text: form fields, cookies, the forwarded client address and
 * the host of an Origin. Form fields and cookies share one walk over key=value pieces, which ends
 * at the first match, so of two equal keys the earlier counts. Form text is percent-decoded, while
 * cookies are just trimmed of spaces.
 */
#include <arpa/inet.h>

#include "serve/core/core.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Calls `visit(key, value)` for each `key=value` piece between separators.
template <typename Visit>
void eachPair(std::string_view text, char separator, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    const std::size_t equals = piece.find('=');
    // A piece without '=' is skipped, and a visit that returns true ends the walk. Splitting at
    // the first '=' keeps later ones in the value: "a=b=c" gives "a" and "b=c".
    if (equals != std::string_view::npos &&
        visit(piece.substr(0, equals), piece.substr(equals + 1)))
      return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      // "%41" becomes 4 * 16 + 1 = 65, 'A'. An escape that is cut short or not hexadecimal, such
      // as "%4" at the end, stays as written.
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> formField(std::string_view body, std::string_view field) {
  std::optional<std::string> found;
  eachPair(body, '&', [&](std::string_view key, std::string_view value) {
    // Decoded after the split, so a "%26" inside a value becomes '&' without ending the field.
    if (urlDecode(key) != field) return false;
    found = urlDecode(value);
    return true;
  });
  return found;
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view cookie) {
  std::optional<std::string> found;
  eachPair(header, ';', [&](std::string_view key, std::string_view value) {
    if (trim(key) != cookie) return false;
    found = std::string(trim(value));
    return true;
  });
  return found;
}

std::string forwardedAddress(std::string_view header) {
  // A proxy appends the peer it saw at the end, while earlier entries may come from the client's
  // own header, so only the last one counts.
  const std::size_t comma = header.rfind(',');
  std::string last(trim(comma == std::string_view::npos ? header : header.substr(comma + 1)));
  // Large enough for either address family; the parsed bytes are dropped, as only the success of
  // parsing matters.
  in6_addr parsed{};
  const bool address = inet_pton(AF_INET, last.c_str(), &parsed) == 1 ||
                       inet_pton(AF_INET6, last.c_str(), &parsed) == 1;
  return address ? last : std::string();
}

bool trustedProxyPeer(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

std::string originHost(std::string_view origin) {
  const std::size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view host = origin.substr(scheme + 3);
  if (host.find('/') != std::string_view::npos) host = host.substr(0, host.find('/'));
  return std::string(host);
}
