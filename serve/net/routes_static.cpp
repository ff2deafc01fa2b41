// The static files and the pages' ETags: a hashed name never changes, so it
// is kept for a year without asking again; a page is asked again each time
// but answered 304 when the browser already holds it.
#include <algorithm>

#include "serve/net/routes.h"

namespace {

constexpr const char* forGood = "public, max-age=31536000, immutable";
constexpr std::array<const char*, 3> encodingNames = {"", "gzip", "br"};

bool tagMatches(std::string_view ifNoneMatch, std::string_view tag) {
  return ifNoneMatch == "*" || ifNoneMatch.find(tag) != std::string_view::npos;
}

Reply notModified(Reply reply) {
  reply.status = 304;
  reply.body.reset();
  reply.ready.reset();
  return reply;
}

}  // namespace

Reply staticReply(const SharedState& state, const Request& request, std::string_view name) {
  bool hashed = false;
  const StaticFile* file = state.staticFiles.find(name, hashed);
  if (!file) return html(404, messagePage("Not found", "There is no such file."));
  const Encoding encoding = file->bestEncoding(request.gzip, request.brotli);
  const int index = static_cast<int>(encoding);
  Reply reply;
  reply.contentType = file->contentType;
  reply.body = file->bodies[index];
  const std::string tag =
      "\"" + file->hash + (index ? std::string("-") + encodingNames[index] : "") + "\"";
  reply.headers.emplace_back("ETag", tag);
  reply.headers.emplace_back("Vary", "Accept-Encoding");
  if (encoding != Encoding::identity)
    reply.headers.emplace_back("Content-Encoding", encodingNames[index]);
  if (hashed) reply.headers.emplace_back("Cache-Control", forGood);
  return tagMatches(request.ifNoneMatch, tag) ? notModified(std::move(reply)) : reply;
}

Reply taggedPage(const Request& request, Reply reply) {
  if (reply.status != 200 || !reply.body || !reply.file.empty()) return reply;
  // A page kept for many visitors comes with its tag.
  const auto given = std::find_if(reply.headers.begin(), reply.headers.end(),
                                  [](const auto& header) { return header.first == "ETag"; });
  // Appended: g++ 12 at -O3 warns (-Wrestrict) of a literal added before a string.
  const std::string tag = given != reply.headers.end()
                              ? given->second
                              : std::string("\"").append(contentTag(*reply.body)).append("\"");
  if (given == reply.headers.end()) reply.headers.emplace_back("ETag", tag);
  return tagMatches(request.ifNoneMatch, tag) ? notModified(std::move(reply)) : reply;
}
