// The pages the server answers with and the score table they show.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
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
  std::string host{};     // the host it runs on, among several; else empty
  bool terminal = false;  // its player plays in the terminal client
};
struct ScoreRow {
  std::string player;
  bool hasCharacter = false;  // a saved one
  std::string character;      // UTF-8
  std::string race;
  std::string characterClass;
  int level = 0;
  std::int64_t experience = 0;
  std::int64_t gold = 0;
  std::string zone;             // UTF-8
  std::int64_t lastPlayed = 0;  // when a game last ended, seconds since the epoch; 0: never
  int deaths = 0;               // games that ended in the character's death
  std::string save;             // the save as the game wrote it, when of the game's size
};
std::string signInPage(const std::optional<std::string>& signedInAs, std::string_view alert,
                       std::string_view name, std::string_view note = "");
// The change-password form; `alert` a refusal, `note` a success.
std::string passwordPage(const std::string& name, std::string_view alert, std::string_view note);
// `base`: where this host's sockets start, its public URL among several hosts.
std::string playPage(const std::string& name, std::string_view base = "/");
// Signed in, a watcher gets the game's chat beside it.
std::string watchPage(const std::string& name, std::string_view base = "/", bool chat = false);
// `withHosts`: a column for the host each game runs on, among several.
std::string lobbyPage(const std::vector<LobbyRow>& rows,
                      const std::optional<std::string>& signedInAs = std::nullopt,
                      bool withHosts = false);
std::string recordingsPage(const std::string& name, const std::vector<Recording>& recordings);
std::string replayPage(const std::string& name, std::int64_t id);
// One page of the ranked table (pages counted from 0), with its rank numbers
// and links to the others; `ready` false while the table is being gathered.
std::string scoresPage(const std::vector<const ScoreRow*>& ranked, std::size_t page, bool ready);
inline constexpr std::size_t scoresPerPage = 100;
std::string messagePage(std::string_view title, std::string_view text);
// The page with the site's links that apply: signed in or not.
std::string withNav(std::string html, const std::optional<std::string>& signedInAs);
std::string idleText(std::int64_t seconds);  // "5 s", "3 min", "2 h 5 min"

// lobby_json.cpp: the live lobby feed's message, every running game a row.
std::string lobbyJson(const std::vector<LobbyRow>& rows);

// scores.cpp: the players' characters, read with the game's own reader.
using ZoneNames = std::vector<std::string>;                  // UTF-8, by zone id; "" where none
ZoneNames readZoneNames(const std::filesystem::path& data);  // once, at start
// The player's row; without a character when no save can be read.
ScoreRow readSavedCharacter(const std::string& player, const std::filesystem::path& folder,
                            const ZoneNames& zones);
// A row for every player, in their order.
std::vector<ScoreRow> readScores(const std::vector<std::string>& players,
                                 const std::filesystem::path& playersFolder,
                                 const ZoneNames& zones);

// score_table.cpp: the score table in memory, ranked by experience, then
// level, then gold, then name; players without a character last.
bool ranksAbove(const ScoreRow& a, const ScoreRow& b);
class ScoreTable {
 public:
  bool ready() const { return ready_; }
  std::uint64_t version() const { return version_; }  // counts the changes
  // The table gathered at start; changes made before it came are applied to it.
  void fill(std::vector<ScoreRow> rows);
  void addPlayer(const std::string& player);
  // A game of `player` ended at `when`: `saved` is the character its save
  // holds now (none after a death before any save keeps the row's).
  void gameEnded(const std::string& player, ScoreRow saved, bool died, std::int64_t when);
  const std::vector<const ScoreRow*>& ranked() const { return ranked_; }
  const ScoreRow* find(const std::string& player) const;
  // The saves of the first `count` characters, best first.
  std::vector<std::string> leaderSaves(std::size_t count) const;

 private:
  void place(ScoreRow row);  // at its rank, in place of the player's old row
  std::map<std::string, ScoreRow, std::less<>> byPlayer_;
  std::vector<const ScoreRow*> ranked_;  // into byPlayer_, best first
  bool ready_ = false;
  std::uint64_t version_ = 1;
  std::vector<std::function<void()>> early_;  // changes that came before the table
};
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
