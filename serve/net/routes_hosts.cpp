// Among several hosts a player's game runs on the one that holds its lock,
// and its page and socket are there: another host sends the browser to the
// holder's public URL. The lock decides, not the registry, so a host that
// died is not waited for. A recording's file is fetched from the host that
// recorded it, as the index says.
#include <charconv>

#include "serve/net/routes.h"

namespace {

Reply databaseAway(const Request& request) {
  logEvent("game refused", {{"address", request.address}, {"reason", "database away"}});
  return refusal(request, 503, "Try again in a moment",
                 "The database is unavailable; try again in a moment.");
}

void playAcrossHosts(SharedState& state, const Request& request, const std::string& name,
                     std::function<void(Reply)> done) {
  state.hosts->whereIs(name, [&state, request, done](std::optional<std::string> url) {
    if (!url) return done(databaseAway(request));
    if (!url->empty()) return done(redirect(*url + "play"));
    pageReply(state, request, "/play", done);
  });
}

// /recordings/NAME/ID.ttyrec: the file lies on the host that recorded it.
std::optional<std::pair<std::string, std::int64_t>> recordingFileAsked(std::string_view path) {
  constexpr std::string_view prefix = "/recordings/";
  constexpr std::string_view suffix = ".ttyrec";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  path.remove_suffix(suffix.size());
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string name(path.substr(0, slash));
  const std::string_view number = path.substr(slash + 1);
  std::int64_t id = 0;
  const auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (!nameProblem(name).empty() || code != std::errc() || end != number.data() + number.size() ||
      id <= 0)
    return std::nullopt;
  return std::pair(name, id);
}

}  // namespace

bool answerAcrossHosts(SharedState& state, const Request& request, std::string_view path,
                       const std::function<void(Reply)>& done) {
  if (!state.hosts) return false;
  if (path == "/play") {
    const auto token = cookieValue(request.cookie, sessionCookie);
    if (!token || token->empty()) return false;
    state.storage.run([digest = tokenDigest(*token),
                       now = unixNow()](Store& store) { return store.sessionName(digest, now); },
                      [&state, request, done](std::optional<std::optional<std::string>> name,
                                              const std::string&) {
                        // Not signed in, or the store failed: this host's page tells of it.
                        if (!name || !*name || state.runningGame(**name))
                          return pageReply(state, request, "/play", done);
                        playAcrossHosts(state, request, **name, done);
                      });
    return true;
  }
  if (const auto asked = recordingFileAsked(path)) {
    const auto& [name, id] = *asked;
    std::error_code code;
    if (std::filesystem::exists(state.recordingFile(name, id), code)) return false;
    state.hosts->recordingUrl(
        name, id, [&state, request, done, path = std::string(path)](const std::string& url) {
          if (url.empty()) return pageReply(state, request, path, done);
          done(redirect(url + path.substr(1)));
        });
    return true;
  }
  constexpr std::string_view watch = "/watch/";
  if (path.starts_with(watch)) {
    const std::string name(path.substr(watch.size()));
    if (state.runningGame(name)) return false;
    const auto elsewhere = state.hosts->otherGame(name);
    if (!elsewhere || elsewhere->publicUrl.empty()) return false;
    done(redirect(elsewhere->publicUrl + "watch/" + name));
    return true;
  }
  return false;
}
