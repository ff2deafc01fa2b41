// /scores and /lobby as visitors who are not signed in see them: made once
// and answered to everyone, with their ETag, until what they show changes,
// so a client that asks for them over and over costs the io thread little.
#include "serve/net/routes.h"

namespace {

CachedPage cached(std::string html) {
  CachedPage page;
  page.body = std::make_shared<const std::string>(withNav(std::move(html), std::nullopt));
  // Appended: g++ 12 at -O3 warns (-Wrestrict) of a literal added before a string.
  page.tag = std::string("\"").append(contentTag(*page.body)).append("\"");
  return page;
}

Reply replyOf(const CachedPage& page) {
  Reply reply;
  reply.body = page.body;
  reply.headers.emplace_back("ETag", page.tag);
  return reply;
}

const CachedPage& scoresPageFor(SharedState& state, std::size_t page) {
  SharedPages& pages = state.sharedPages;
  const std::uint64_t version = state.scores.version();
  // A crawl through every page keeps no more than a few.
  constexpr std::size_t pagesKept = 16;
  if (pages.scoresVersion != version || pages.scores.size() >= pagesKept) {
    pages.scores.clear();
    pages.scoresVersion = version;
  }
  auto found = pages.scores.find(page);
  if (found == pages.scores.end())
    found =
        pages.scores
            .emplace(page, cached(scoresPage(state.scores.ranked(), page, state.scores.ready())))
            .first;
  return found->second;
}

// Reading each game's level and zone from its screen is the dear part, so
// the page lasts until the games change, or a second for their idle times.
const CachedPage& lobbyPageFor(SharedState& state) {
  constexpr auto lifetime = std::chrono::seconds(1);
  SharedPages& pages = state.sharedPages;
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t changes = state.lobbyFeed.changes();
  if (!pages.lobby.body || pages.lobbyChanges != changes || now - pages.lobbyMade >= lifetime) {
    pages.lobby = cached(lobbyPage(state.lobby(), std::nullopt, state.hosts != nullptr));
    pages.lobbyChanges = changes;
    pages.lobbyMade = now;
  }
  return pages.lobby;
}

}  // namespace

std::optional<Reply> sharedPage(SharedState& state, const Request& request, std::string_view path,
                                std::size_t scoresPage) {
  if (request.json || cookieValue(request.cookie, sessionCookie)) return std::nullopt;
  if (path == "/scores") return replyOf(scoresPageFor(state, scoresPage));
  if (path == "/lobby") return replyOf(lobbyPageFor(state));
  return std::nullopt;
}
