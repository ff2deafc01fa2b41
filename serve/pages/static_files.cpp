// The files below /static/, read once at start. The build made a gzip and a
// brotli form of each beside it; a request gets the smallest its browser
// takes. The pages link every file by a name that carries its content hash,
// so a browser keeps it for good and a new build is a new name.
#include <sodium.h>

#include <array>
#include <fstream>

#include "serve/core/core.h"
#include "serve/pages/pages.h"

namespace {

struct StaticName {
  const char* name;
  const char* contentType;
};

// The only files served; a request names one of these or gets nothing.
constexpr std::array<StaticName, 11> staticNames = {{
    {"xterm.js", "text/javascript; charset=utf-8"},
    {"term.js", "text/javascript; charset=utf-8"},
    {"play.js", "text/javascript; charset=utf-8"},
    {"watch.js", "text/javascript; charset=utf-8"},
    {"replay.js", "text/javascript; charset=utf-8"},
    {"lobby.js", "text/javascript; charset=utf-8"},
    {"chat.js", "text/javascript; charset=utf-8"},
    {"live.js", "text/javascript; charset=utf-8"},
    {"xterm.css", "text/css; charset=utf-8"},
    {"style.css", "text/css; charset=utf-8"},
    {"favicon.svg", "image/svg+xml"},
}};

// The suffix of each encoding's file beside the plain one, by Encoding.
constexpr std::array<const char*, 3> encodingSuffixes = {"", ".gz", ".br"};

// Hex digits of the content hash in a name: enough that two builds never
// share one.
constexpr std::size_t hashDigits = 12;

std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "xterm.js" with hash "abc" is "xterm.abc.js".
std::string hashedNameOf(std::string_view name, std::string_view hash) {
  const auto dot = name.rfind('.');
  return std::string(name.substr(0, dot)) + "." + std::string(hash) + std::string(name.substr(dot));
}

// What the pages link, shared by every page the process renders.
std::map<std::string, std::string, std::less<>>& linkedPaths() {
  static std::map<std::string, std::string, std::less<>> paths;
  return paths;
}

}  // namespace

std::string contentTag(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), hashDigits);
}

void StaticFiles::load(const std::filesystem::path& web) {
  for (const auto& [name, contentType] : staticNames) {
    auto plain = readFile(web / name);
    if (!plain) {
      logEvent("static file missing", {{"file", name}});
      continue;
    }
    StaticFile file;
    file.contentType = contentType;
    file.hash = contentTag(*plain);
    file.hashedName = hashedNameOf(name, file.hash);
    file.bodies[0] = std::make_shared<const std::string>(std::move(*plain));
    for (std::size_t encoding = 1; encoding < encodingSuffixes.size(); ++encoding)
      if (auto packed = readFile(web / (std::string(name) + encodingSuffixes[encoding])))
        file.bodies[encoding] = std::make_shared<const std::string>(std::move(*packed));
    hashedNames_[file.hashedName] = name;
    linkedPaths()[name] = "/static/" + file.hashedName;
    files_[name] = std::move(file);
  }
}

const StaticFile* StaticFiles::find(std::string_view name, bool& hashed) const {
  auto found = files_.find(name);
  hashed = false;
  if (found == files_.end()) {
    const auto plain = hashedNames_.find(name);
    if (plain == hashedNames_.end()) return nullptr;
    found = files_.find(plain->second);
    hashed = true;
  }
  return &found->second;
}

Encoding StaticFile::bestEncoding(bool gzip, bool brotli) const {
  if (brotli && bodies[static_cast<int>(Encoding::brotli)]) return Encoding::brotli;
  if (gzip && bodies[static_cast<int>(Encoding::gzip)]) return Encoding::gzip;
  return Encoding::identity;
}

std::string staticPath(std::string_view name) {
  const auto found = linkedPaths().find(name);
  return found == linkedPaths().end() ? "/static/" + std::string(name) : found->second;
}
