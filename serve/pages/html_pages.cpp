// Server-rendered pages. Every text that comes from a player or a file goes
// through escapeHtml; the pages load only the server's own scripts and styles.
#include <algorithm>
#include <ctime>

#include "console/terminal/cp437.h"
#include "serve/games/games.h"
#include "serve/pages/pages.h"
#include "serve/storage/storage.h"

namespace {

// Builds whole pages as strings. Each public page function writes its own main part, escaping the
// texts it puts in, and hands it to page() with a PageScript, which decides the scripts and styles
// the page loads. page() leaves an empty nav in the result, and withNav later swaps it for the
// links that fit the viewer. PageScript's values also index scriptNames.
enum class PageScript { none, play, watch, replay, lobby };

// Indexed by the value of PageScript, so both lists must keep the same order. The entry for none
// only fills its place: page() tests for none before it looks here.
constexpr const char* scriptNames[] = {"", "play.js", "watch.js", "replay.js", "lobby.js"};

// Where withNav puts the links that apply to the viewer.
constexpr std::string_view navMark = "<nav aria-label=\"Site\"></nav>";

// Takes seconds since the epoch and drops the seconds within the minute: 0 gives "1970-01-01 00:00
// UTC". gmtime_r fills the caller's own tm, so threads share no buffer.
std::string utcTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  // With a four-digit year the text is 20 characters and a terminator, well within the 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// The name goes in without escaping; the callers here pass only fixed names.
std::string scriptTag(std::string_view name) {
  return "<script src=\"" + staticPath(name) + "\"></script>\n";
}

std::string styleTag(std::string_view name) {
  return "<link rel=\"stylesheet\" href=\"" + staticPath(name) + "\">\n";
}

// `title` is escaped here, so callers pass it raw; escaping it first would show "&" as "&amp;".
// `main` is inserted as it stands, so its texts must already be escaped.
std::string page(std::string_view title, const std::string& main, PageScript script) {
  // True for play, watch and replay, the pages that hold a terminalBlock.
  const bool terminal = script != PageScript::none && script != PageScript::lobby;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      escapeHtml(title) + " - Quenmarl Ashreach</title>\n<link rel=\"icon\" href=\"" +
      staticPath("favicon.svg") + "\" type=\"image/svg+xml\">\n";
  if (terminal) html += styleTag("xterm.css");
  // The nav mark comes before `main`, so it is the first one withNav finds.
  html += styleTag("style.css") + "</head>\n<body>\n" + std::string(navMark) + "\n<main>\n" + main +
          "</main>\n";
  // Scripts without async or defer run in the order written, and here after the main part is
  // parsed. Each can therefore use the page's elements and whatever the scripts above it define;
  // the page's own script comes last.
  if (script != PageScript::none) html += scriptTag("live.js");
  if (terminal) html += scriptTag("xterm.js") + scriptTag("term.js");
  if (script == PageScript::play || script == PageScript::watch) html += scriptTag("chat.js");
  if (script != PageScript::none) html += scriptTag(scriptNames[static_cast<int>(script)]);
  return html + "</body>\n</html>\n";
}

// The game's box, which the page scales the 80x25 grid into; the page's
// keys row joins it in its column.
std::string terminalBlock(std::string_view attribute, const std::string& value,
                          const std::string& player) {
  // `value` and `player` are escaped here and must come in raw. `attribute` is written as it
  // stands: it is the data attribute's name, "data-ws" for a live socket or "data-src" for a
  // recorded file.
  return "<div class=\"game-column\"><div class=\"game\"><div id=\"terminal\" role=\"region\" "
         "aria-label=\"Game screen of " +
         escapeHtml(player) + "\" " + std::string(attribute) + "=\"" + escapeHtml(value) +
         "\" data-player=\"" + escapeHtml(player) + "\"></div></div></div>\n";
}

// Where the page's notes go, read out by screen readers as they change.
constexpr const char* statusLine = "<p id=\"status\" role=\"status\"></p>\n";

// Escapes its text, so a cell that holds a link can't go through here; the callers write those out
// by hand.
std::string cell(const std::string& text) { return "<td>" + escapeHtml(text) + "</td>"; }

// Headings and rows are not escaped. `rows` must be finished table rows with as many cells as
// there are headings; when empty, the headings still show.
std::string table(std::initializer_list<const char*> headings, const std::string& rows) {
  std::string html = "<table>\n<thead><tr>";
  for (const char* heading : headings) html.append("<th>").append(heading).append("</th>");
  return html + "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n";
}

}  // namespace

// Both kinds of quote are replaced as well, so the result fits in a quoted attribute as well as in
// text. Apply it once only: a second pass would escape the ampersands of the first. Bytes of
// multi-byte UTF-8 characters pass through unchanged.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string cp437Text(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative or widen to a
    // wrong code.
    const auto byte = static_cast<std::uint8_t>(c);
    // Printable ASCII is the same in UTF-8, so it is copied directly.
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
      continue;
    }
    // Control codes, 0x7F and the upper half go through the code page's table. A zero byte becomes
    // a space and does not end the text, since the view carries its own length.
    appendUtf8(out, static_cast<std::uint32_t>(byte == 0 ? U' ' : cp437ToUnicode(byte)));
  }
  return out;
}

// Units are cut off, not rounded: 59 gives "59 s", 3599 gives "59 min", and 7500 gives "2 h 5 min"
// (300 seconds remain after two hours, and 300 / 60 is 5). Also used for the length of a
// recording.
std::string idleText(std::int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

// Empty `alert` and `note` leave no paragraph behind. `name` fills the field again, so a refused
// sign-in need not be typed anew; the password field always starts empty.
std::string signInPage(const std::optional<std::string>& signedInAs, std::string_view alert,
                       std::string_view name, std::string_view note) {
  std::string main = "<h1>Quenmarl Ashreach</h1>\n";
  if (signedInAs)
    main += "<p>Signed in as " + escapeHtml(*signedInAs) +
            ". <a class=\"button\" href=\"/play\">Play</a> <a href=\"/lobby\">Lobby</a></p>\n";
  if (!note.empty()) main += "<p role=\"status\">" + escapeHtml(note) + "</p>\n";
  if (!alert.empty()) main += "<p role=\"alert\">" + escapeHtml(alert) + "</p>\n";
  main +=
      "<form method=\"post\" action=\"/\">\n"
      "<label>Name <input name=\"name\" autocomplete=\"username\" required maxlength=\"19\" "
      "pattern=\"[A-Za-z0-9]{1,19}\" autocapitalize=\"none\" spellcheck=\"false\" "
      "aria-describedby=\"name-rules\" value=\"" +
      escapeHtml(name) +
      "\"></label>\n"
      "<label>Password <input name=\"password\" type=\"password\" required minlength=\"8\" "
      "maxlength=\"128\" autocomplete=\"current-password\" aria-describedby=\"name-rules\">"
      "</label>\n"
      "<button type=\"submit\" name=\"signin\" value=\"1\">Sign in</button>\n"
      "</form>\n"
      "<p id=\"name-rules\">A name that is new is registered with the password given; a name "
      "that exists is logged in. Names are 1 to 19 letters and digits, kept in lower case "
      "(Ardan signs in as ardan). Passwords: 8 to 128 characters.</p>\n";
  return page("Sign in", main, PageScript::none);
}

std::string passwordPage(const std::string& name, std::string_view alert, std::string_view note) {
  std::string main = "<h1>Change the password of " + escapeHtml(name) + "</h1>\n";
  if (!alert.empty()) main += "<p role=\"alert\">" + escapeHtml(alert) + "</p>\n";
  if (!note.empty()) main += "<p role=\"status\">" + escapeHtml(note) + "</p>\n";
  // Shared by the three fields so that their limits stay alike, and the same as on the sign-in
  // form.
  const std::string limits = "required minlength=\"8\" maxlength=\"128\"";
  main +=
      "<form method=\"post\" action=\"/password\">\n"
      "<label>Password <input name=\"password\" type=\"password\" " +
      limits +
      " autocomplete=\"current-password\"></label>\n"
      "<label>New password <input name=\"new\" type=\"password\" " +
      limits +
      " autocomplete=\"new-password\"></label>\n"
      "<label>New password again <input name=\"again\" type=\"password\" " +
      limits +
      " autocomplete=\"new-password\"></label>\n"
      "<button type=\"submit\">Change password</button>\n</form>\n";
  return page("Change password", main, PageScript::none);
}

// The chat beside a game; chat.js fills it from the socket at `path`.
std::string chatBlock(const std::string& path) {
  return "<aside id=\"chat\" class=\"chat\" aria-label=\"Chat\" data-chat=\"" + escapeHtml(path) +
         "\"></aside>\n";
}

// `base` must end in a slash, as the paths are simply appended: "/" and "ardan" give "/ws/play"
// and "/ws/chat/ardan". The play socket's path carries no name, while the chat's does.
std::string playPage(const std::string& name, std::string_view base) {
  return page("Play",
              "<h1>Playing as " + escapeHtml(name) + "</h1>\n<div class=\"game-area\">\n" +
                  terminalBlock("data-ws", std::string(base) + "ws/play", name) +
                  chatBlock(std::string(base) + "ws/chat/" + name) + "</div>\n" + statusLine,
              PageScript::play);
}

// `chat` changes only the box beside the game; the watch socket is linked either way. Without it
// the box asks the viewer to sign in and has neither the chat's id nor a socket path, though
// chat.js is still loaded.
std::string watchPage(const std::string& name, std::string_view base, bool chat) {
  return page("Watch " + name,
              "<h1>Watching " + escapeHtml(name) +
                  "</h1>\n<p><a href=\"/lobby\">Back to the lobby</a> <a href=\"/recordings/" +
                  escapeHtml(name) + "\">" + escapeHtml(name) + "'s recordings</a></p>\n" +
                  "<div class=\"game-area\">\n" +
                  terminalBlock("data-ws", std::string(base) + "ws/watch/" + name, name) +
                  (chat ? chatBlock(std::string(base) + "ws/chat/" + name)
                        : "<aside class=\"chat\" aria-label=\"Chat\"><p><a href=\"/\">Sign in</a> "
                          "to chat with the player and the other watchers.</p></aside>\n") +
                  "</div>\n" + statusLine,
              PageScript::watch);
}

// The rows as the page first shows them; lobby.js then keeps them live from
// the feed, drawing each row the same way.
std::string lobbyPage(const std::vector<LobbyRow>& rows,
                      const std::optional<std::string>& signedInAs, bool withHosts) {
  std::string main = "<h1>Lobby</h1>\n";
  if (signedInAs)
    main += "<p>Signed in as " + escapeHtml(*signedInAs) +
            ". <a class=\"button\" href=\"/play\">Play</a></p>\n";
  // Written even when there are games, but hidden then, so the element is there for the live page
  // to show once the last game ends.
  main += "<p id=\"lobby-empty\"" + std::string(rows.empty() ? "" : " hidden") +
          ">No games are running.</p>\n";
  std::string lines;
  // The host cell depends on `withHosts` just as the headings below do; change both together or
  // the columns shift. A level of 0 means not yet known and gives an empty cell.
  for (const auto& row : rows)
    lines += "<tr><td><a href=\"/watch/" + escapeHtml(row.name) + "\">" + escapeHtml(row.name) +
             "</a></td>" + (withHosts ? cell(row.host) : "") + cell(row.character) +
             cell(row.level > 0 ? std::to_string(row.level) : "") + cell(row.zone) +
             cell(idleText(row.idleSeconds)) + cell(std::to_string(row.watchers)) +
             "<td><a href=\"/recordings/" + escapeHtml(row.name) + "\">Games</a></td></tr>\n";
  return page("Lobby",
              main + "<h2>Running games</h2>\n" +
                  (withHosts ? table({"Player", "Host", "Character", "Level", "Zone", "Idle",
                                      "Watching", "Recordings"},
                                     lines)
                             : table({"Player", "Character", "Level", "Zone", "Idle", "Watching",
                                      "Recordings"},
                                     lines)) +
                  "<p id=\"status\" role=\"status\"></p>\n",
              PageScript::lobby);
}

std::string recordingsPage(const std::string& name, const std::vector<Recording>& recordings) {
  std::string main = "<h1>Games of " + escapeHtml(name) + "</h1>\n";
  if (recordings.empty()) main += "<p>No finished games yet.</p>\n";
  std::string lines;
  for (const auto& recording : recordings) {
    // Escaped once here and then used raw in both links: game 7 of ardan gives
    // "/recordings/ardan/7", and the download adds ".ttyrec".
    const std::string base = "/recordings/" + escapeHtml(name) + "/" + std::to_string(recording.id);
    lines += "<tr><td><a href=\"" + base + "\">Replay game " + std::to_string(recording.id) +
             "</a></td>" + cell(utcTime(recording.started)) +
             cell(idleText(recording.ended - recording.started)) +
             cell(std::to_string(recording.status)) + "<td><a href=\"" + base +
             ".ttyrec\">Download</a></td></tr>\n";
  }
  return page("Recordings of " + name,
              main + table({"Game", "Started", "Length", "Exit status", "File"}, lines),
              PageScript::none);
}

std::string replayPage(const std::string& name, std::int64_t id) {
  // Kept unescaped, unlike the path in recordingsPage, because terminalBlock escapes its value
  // itself; the download link escapes it separately.
  const std::string file = "/recordings/" + name + "/" + std::to_string(id) + ".ttyrec";
  return page("Replay of " + name,
              "<h1>Game " + std::to_string(id) + " of " + escapeHtml(name) + "</h1>\n" +
                  terminalBlock("data-src", file, name) + statusLine + "<p><a href=\"" +
                  escapeHtml(file) + "\" download>Download the recording</a> (ttyrec)</p>\n",
              PageScript::replay);
}

namespace {

std::string scoreLine(const ScoreRow& row, std::size_t rank) {
  // Already escaped for both the link and its text, so it must not also go through cell().
  const std::string player = escapeHtml(row.player);
  std::string line = "<tr><td>" + std::to_string(rank) + "</td><td><a href=\"/recordings/" +
                     player + "\">" + player + "</a></td>";
  // The seven cells run from Character to Zone. A player without a character gets one cell
  // spanning seven, so the last two columns still line up under the table's eleven headings.
  if (row.hasCharacter)
    line += cell(row.character) + cell(row.race) + cell(row.characterClass) +
            cell(std::to_string(row.level)) + cell(std::to_string(row.experience)) +
            cell(std::to_string(row.gold)) + cell(row.zone);
  else
    line += "<td colspan=\"7\">no character saved yet</td>";
  return line + cell(row.lastPlayed > 0 ? utcTime(row.lastPlayed) : "never") +
         cell(std::to_string(row.deaths)) + "</tr>\n";
}

// `page` counts from 0, but the links and the text count from 1. With `page` 2 of 5, "Better"
// links page=2, the text says "Page 3 of 5" and "Further down" links page=4.
std::string scoresNavigation(std::size_t page, std::size_t pages) {
  if (pages < 2) return "";
  std::string nav = "<nav aria-label=\"Score pages\"><p>";
  if (page > 0) nav += "<a href=\"/scores?page=" + std::to_string(page) + "\">Better</a> ";
  nav += "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
  if (page + 1 < pages)
    nav += " <a href=\"/scores?page=" + std::to_string(page + 2) + "\">Further down</a>";
  return nav + "</p></nav>\n";
}

}  // namespace

// `ranked` must already be sorted, best first, and its pointers must stay valid during the call.
// The parameter `page` hides the function of that name, hence the `::page` calls.
std::string scoresPage(const std::vector<const ScoreRow*>& ranked, std::size_t page, bool ready) {
  std::string main =
      "<h1>Scores</h1>\n<p>Every player, ranked by experience, then level, then gold. "
      "Deaths counts the games that ended in the character's death.</p>\n";
  if (!ready)
    return ::page("Scores",
                  main +
                      "<p role=\"status\">The scores are being gathered; "
                      "try again in a moment.</p>\n",
                  PageScript::none);
  // Rounds up: 250 rows at 100 a page give 349 / 100, so 3 pages. An empty table still counts as
  // one page, which keeps `pages - 1` below from wrapping around.
  const std::size_t pages =
      std::max<std::size_t>(1, (ranked.size() + scoresPerPage - 1) / scoresPerPage);
  // A page past the end shows the last one: asked for 9 of 3 pages, it becomes 2.
  page = std::min(page, pages - 1);
  std::string lines;
  const std::size_t first = page * scoresPerPage;
  // The last page may be short: with 250 rows, page 2 covers indexes 200 to 249, shown as ranks
  // 201 to 250.
  for (std::size_t i = first; i < std::min(ranked.size(), first + scoresPerPage); ++i)
    lines += scoreLine(*ranked[i], i + 1);
  const std::string navigation = scoresNavigation(page, pages);
  return ::page("Scores",
                main + navigation +
                    table({"Rank", "Player", "Character", "Race", "Class", "Level", "Experience",
                           "Gold", "Zone", "Last played", "Deaths"},
                          lines) +
                    navigation,
                PageScript::none);
}

// The title is passed raw to page(), which escapes it for the head, and is escaped separately for
// the heading.
std::string messagePage(std::string_view title, std::string_view text) {
  return page(
      title, "<h1>" + escapeHtml(title) + "</h1>\n<p role=\"alert\">" + escapeHtml(text) + "</p>\n",
      PageScript::none);
}

std::string withNav(std::string html, const std::optional<std::string>& signedInAs) {
  // Escaped text holds no "<", so a player's text can't imitate the mark.
  const auto mark = html.find(navMark);
  // Html without the mark comes back unchanged. That includes a page that already has its links,
  // so a second call does nothing.
  if (mark == std::string::npos) return html;
  std::string links = "<nav aria-label=\"Site\">";
  if (signedInAs)
    links +=
        "<a href=\"/lobby\">Lobby</a> <a href=\"/play\">Play</a> <a href=\"/scores\">Scores"
        "</a> <a href=\"/password\">Password</a> <a href=\"/logout\">Log out " +
        escapeHtml(*signedInAs) + "</a>";
  else
    links +=
        "<a href=\"/\">Sign in</a> <a href=\"/lobby\">Lobby</a> <a href=\"/scores\">Scores</a>";
  return html.replace(mark, navMark.size(), links + "</nav>");
}
