// /scores and /lobby as visitors who are not signed in see them: made once
// and answered to everyone, with their ETag, until what they show changes,
// so a client that asks for them over and over costs the io thread little.
//
// They go out gzipped to clients that take it: a tenth of the bytes, which
// with thousands of pages a second is most of their cost.
#include <zlib.h>

#include "serve/net/routes.h"

namespace {

// The fastest level: a page is made again at most once a second.
std::shared_ptr<const std::string> gzipped(const std::string& text) {
  z_stream stream{};
  constexpr int gzipWindow = 15 + 16;  // the largest window, with a gzip header
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return nullptr;
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return done ? std::make_shared<const std::string>(std::move(out)) : nullptr;
}

// Appended: g++ 12 at -O3 warns (-Wrestrict) of a literal added before a string.
std::string quotedTag(std::string_view tag) { return std::string("\"").append(tag).append("\""); }

Reply replyOf(const CachedPage& page, bool gzip) {
  Reply reply;
  const bool packed = gzip && page.gzipped;
  reply.body = packed ? page.gzipped : page.body;
  reply.ready = packed ? page.readyGzipped : page.ready;
  reply.headers.emplace_back("ETag", quotedTag(packed ? page.tag + "-gzip" : page.tag));
  reply.headers.emplace_back("Vary", "Accept-Encoding");
  if (packed) reply.headers.emplace_back("Content-Encoding", "gzip");
  return reply;
}

// Written out once with the page, so thousands of answers a second cost the
// io thread a look-up and a write each.
CachedPage cached(std::string html) {
  CachedPage page;
  page.body = std::make_shared<const std::string>(withNav(std::move(html), std::nullopt));
  page.gzipped = gzipped(*page.body);
  page.tag = contentTag(*page.body);
  page.ready = readyToSend(replyOf(page, false));
  if (page.gzipped) page.readyGzipped = readyToSend(replyOf(page, true));
  return page;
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
  if (path == "/scores") return replyOf(scoresPageFor(state, scoresPage), request.gzip);
  if (path == "/lobby") return replyOf(lobbyPageFor(state), request.gzip);
  return std::nullopt;
}
