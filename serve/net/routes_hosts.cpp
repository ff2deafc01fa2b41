// Among several hosts a player's game runs on the one that holds its lock,
// and its page and socket are there: another host sends the browser to the
// holder's public URL. The lock decides, not the registry, so a host that
// died is not waited for.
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
    done(pageReply(state, request, "/play"));
  });
}

}  // namespace

bool answerAcrossHosts(SharedState& state, const Request& request, std::string_view path,
                       const std::function<void(Reply)>& done) {
  if (!state.hosts) return false;
  if (path == "/play") {
    std::optional<std::string> name;
    try {
      name = state.signedInName(request.cookie);
    } catch (const StorageError&) {
      return false;  // this host's page tells of it
    }
    if (!name || state.runningGame(*name)) return false;
    playAcrossHosts(state, request, *name, done);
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
