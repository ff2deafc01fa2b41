// The pages the server answers with and the score table they show.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/storage/storage.h"

// html_pages.cpp: every page, with every shown text escaped.
std::string escapeHtml(std::string_view text);
// Bytes of the game's code page as UTF-8, for names read from its files.
std::string cp437Text(std::string_view bytes);
struct LobbyRow {
  std::string name;
  std::int64_t idleSeconds = 0;
  int watchers = 0;
  std::string character;  // UTF-8; empty until known
  int level = 0;          // 0 until known
  std::string zone;       // UTF-8; empty until known
};
struct ScoreRow {
  std::string player;
  std::string character;  // UTF-8
  int level = 0;
  std::string race;
  std::string characterClass;
  std::string zone;  // UTF-8
};
std::string signInPage(const std::optional<std::string>& signedInAs, std::string_view alert,
                       std::string_view name, std::string_view note = "");
// The change-password form; `alert` a refusal, `note` a success.
std::string passwordPage(const std::string& name, std::string_view alert, std::string_view note);
// `base`: where this host's sockets start, its public URL among several hosts.
std::string playPage(const std::string& name, std::string_view base = "/");
std::string watchPage(const std::string& name, std::string_view base = "/");
std::string lobbyPage(const std::vector<LobbyRow>& rows,
                      const std::optional<std::string>& signedInAs = std::nullopt);
std::string recordingsPage(const std::string& name, const std::vector<Recording>& recordings);
std::string replayPage(const std::string& name, std::int64_t id);
std::string scoresPage(const std::vector<ScoreRow>& rows);
std::string messagePage(std::string_view title, std::string_view text);
// The page with the site's links that apply: signed in or not.
std::string withNav(std::string html, const std::optional<std::string>& signedInAs);
std::string idleText(std::int64_t seconds);  // "5 s", "3 min", "2 h 5 min"

// lobby_json.cpp: the live lobby feed's message, every running game a row.
std::string lobbyJson(const std::vector<LobbyRow>& rows);

// scores.cpp: every player with a saved character, read with the game's own
// reader; highest level first.
std::vector<ScoreRow> readScores(const std::vector<std::string>& players,
                                 const std::filesystem::path& playersFolder,
                                 const std::filesystem::path& data);

// static_files.cpp: the page scripts, styles and icon, read once at start
// with the gzip and brotli forms the build made beside them. Each is served
// by its plain name and by a name carrying its content hash, which the pages
// link, so browsers may keep it for good.
enum class Encoding { identity, gzip, brotli };
struct StaticFile {
  std::string contentType;
  std::string hash;                                          // hex digits of a SHA-256 of its bytes
  std::string hashedName;                                    // "xterm.0123456789ab.js"
  std::array<std::shared_ptr<const std::string>, 3> bodies;  // by Encoding; identity always
  Encoding bestEncoding(bool gzip, bool brotli) const;
};
class StaticFiles {
 public:
  void load(const std::filesystem::path& web);
  // By its plain or its hashed name; `hashed` says which it was.
  const StaticFile* find(std::string_view name, bool& hashed) const;

 private:
  std::map<std::string, StaticFile, std::less<>> files_;         // by plain name
  std::map<std::string, std::string, std::less<>> hashedNames_;  // to plain names
};
// The path pages link for a static file: its hashed name once loaded.
std::string staticPath(std::string_view name);
// A short tag of some bytes' content, for names and ETags.
std::string contentTag(std::string_view bytes);
