// The JSON answers for programs such as the terminal client: the same
// routes as the pages, the same statuses and reasons, no markup.
#include "serve/net/routes.h"

namespace {

Reply json(unsigned status, std::string body) {
  Reply reply = html(status, std::move(body));
  reply.contentType = "application/json";
  return reply;
}

}  // namespace

Reply jsonOk() { return json(200, "{\"status\":\"ok\"}"); }

Reply jsonRefusal(unsigned status, std::string_view reason) {
  return json(status, "{\"status\":\"refused\",\"reason\":" + quotedText(reason, true) + "}");
}

Reply jsonSignedIn(const SharedState& state, const std::string& name, std::string cookie) {
  Reply reply = json(200, "{\"status\":\"ok\",\"name\":" + quotedText(name, true) +
                              ",\"grace\":" + std::to_string(state.options.graceSeconds) + "}");
  reply.headers.emplace_back("Set-Cookie", std::move(cookie));
  return reply;
}

Reply jsonLobby(const std::vector<LobbyRow>& rows) { return json(200, lobbyJson(rows)); }
