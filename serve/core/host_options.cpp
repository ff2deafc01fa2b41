// The options that place this host among several: its name in the registry
// of live games and the address under which the proxy reaches it.
#include <unistd.h>

#include <algorithm>
#include <array>

#include "serve/core/core.h"

namespace {

constexpr std::size_t longestHostName = 63;
constexpr std::size_t longestPublicUrl = 200;

bool hostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Printable ASCII that needs no escaping in a header or an attribute.
bool urlCharacter(char c) {
  return c > ' ' && c < 0x7f && c != '"' && c != '\'' && c != '<' && c != '>' && c != '\\' &&
         c != '`';
}

}  // namespace

bool validHostName(std::string_view name) {
  return !name.empty() && name.size() <= longestHostName &&
         std::all_of(name.begin(), name.end(), hostNameCharacter);
}

std::optional<std::string> publicUrlOf(std::string_view url) {
  if (!(url.starts_with("http://") || url.starts_with("https://")) ||
      url.size() > longestPublicUrl || !std::all_of(url.begin(), url.end(), urlCharacter) ||
      url.find_first_of("?#") != std::string_view::npos)
    return std::nullopt;
  const std::size_t hostStart = url.find("//") + 2;
  if (url.size() == hostStart || url[hostStart] == '/') return std::nullopt;
  std::string result(url);
  if (result.find('/', hostStart) == std::string::npos || !result.ends_with('/')) result += '/';
  return result;
}

std::string machineHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "localhost";
  std::string text(name.data());
  // Only the first label of a dotted name, cut to what the registry keeps.
  text = text.substr(0, std::min(text.find('.'), longestHostName));
  return validHostName(text) ? text : "localhost";
}

std::string ownBaseUrl(const ServerOptions& options) {
  return options.publicUrl.empty() ? "/" : options.publicUrl;
}
