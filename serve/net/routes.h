// What the route files share: answers, the origin check, sessions and the
// hashing pool.
#pragma once

#include <boost/asio/post.hpp>

#include "serve/net/net.h"

Reply html(unsigned status, std::string body);
Reply redirect(std::string location);
// A refusal as a page, or for a program as JSON.
Reply refusal(const Request& request, unsigned status, std::string_view title,
              std::string_view text);
bool ownOrigin(const Request& request);
// A read or write the database refused: a 503 that says so, and a log line.
Reply storageFailure(const Request& request, const std::string& error);

// Runs `work(Store&)` on the storage pool, off the io thread; `then(result)`
// makes the reply back on it. A failed call is answered with a 503.
template <typename Work, typename Then>
void stored(SharedState& state, const Request& request, std::function<void(Reply)> done, Work work,
            Then then) {
  state.storage.run(std::move(work), [request, done = std::move(done), then = std::move(then)](
                                         auto result, const std::string& error) mutable {
    if (!result) return done(storageFailure(request, error));
    done(then(std::move(*result)));
  });
}
// The name the request's session cookie signs in, or none, for `then`.
template <typename Then>
void withSession(SharedState& state, const Request& request, std::function<void(Reply)> done,
                 Then then) {
  auto looked = [then = std::move(then)](const std::optional<std::string>& name) {
    Reply reply = then(name);
    reply.sessionLooked = true;
    reply.signedInAs = name;
    return reply;
  };
  const auto token = cookieValue(request.cookie, sessionCookie);
  if (!token || token->empty()) return done(looked(std::nullopt));
  stored(
      state, request, std::move(done),
      [digest = tokenDigest(*token), now = unixNow()](Store& store) {
        return store.sessionName(digest, now);
      },
      std::move(looked));
}

// A new session: the cookie to give once its digest is stored (so no cookie
// goes out without a stored session).
struct NewSession {
  std::string digest;
  std::int64_t expires = 0;
  std::string cookie;  // the value of its Set-Cookie header
};
NewSession newSession(bool secure);

// shared_limits.cpp: the sign-in limits, counted in the store (every host of
// a shared database together).
// A password check against the failure limits of the name and the address:
// false when over them, else counted as a failure until it turns out right.
bool countPasswordTry(Store& store, const ServerLimits& limits, const std::string& name,
                      const std::string& address, std::int64_t now);
void passwordTryWasRight(Store& store, const ServerLimits& limits, const std::string& name,
                         const std::string& address, std::int64_t now);
// A counted try or registration that was turned away before it was tried
// (the hash queue full) is taken back, so a busy server uses up no limits.
void withdrawPasswordTry(Store& store, const ServerLimits& limits, const std::string& name,
                         const std::string& address, std::int64_t now);
void withdrawCounts(Store& store, const std::vector<LimitCount>& counts);
// countPasswordTry off the io thread: `then(false)` past a limit; a store
// that fails answers `done` with a 503, neither letting the try through
// nor holding it.
void startPasswordTry(SharedState& state, const Request& request, const std::string& name,
                      std::function<void(Reply)> done, std::function<void(bool)> then);
// An address's registrations a minute and a day.
std::vector<LimitCount> registrationCounts(const ServerLimits& limits, const std::string& address);

// The slow part of a sign-in runs on the hashing pool; its answer comes back
// to the io_context. The queue is bounded: a sign-in that finds it full is
// answered at once with busyRefusal.
bool hashQueueFull(const SharedState& state);
Reply busyRefusal(const Request& request);
template <typename Work, typename Then>
void hashThen(SharedState& state, Work work, Then then) {
  ++state.hashesWaiting;
  asio::post(state.hashing, [&state, work = std::move(work), then = std::move(then)]() mutable {
    auto result = work();
    asio::post(state.io, [&state, result = std::move(result), then = std::move(then)]() mutable {
      --state.hashesWaiting;
      then(std::move(result));
    });
  });
}

// routes_json.cpp: the answers programs ask for with Accept: application/json,
// each with "status" ("ok" or "refused") and a refusal's "reason".
Reply jsonOk();
Reply jsonRefusal(unsigned status, std::string_view reason);
Reply jsonSignedIn(const SharedState& state, const std::string& name, std::string cookie);
Reply jsonLobby(const std::vector<LobbyRow>& rows);  // as the live feed sends it

// routes_password.cpp: /password, the page and its form.
void passwordPageFor(SharedState& state, const Request& request, std::function<void(Reply)> done);
void changePassword(SharedState& state, const Request& request, std::function<void(Reply)> done);

// routes_static.cpp: a file below /static/ in the encoding the request takes
// best; a page with its ETag, or 304 when the request names it.
Reply staticReply(const SharedState& state, const Request& request, std::string_view name);
Reply taggedPage(const Request& request, Reply reply);

// The page a GET asks for, as answer gives it.
void pageReply(SharedState& state, const Request& request, std::string_view path,
               std::function<void(Reply)> done);

// routes_hosts.cpp: among several hosts, what another host has is reached
// there: the player's own game (/play), a watched one (/watch/NAME) and a
// recording's file (/recordings/NAME/ID.ttyrec).
// True when it answers (or will), false when this host's own page does.
bool answerAcrossHosts(SharedState& state, const Request& request, std::string_view path,
                       const std::function<void(Reply)>& done);

// routes_shared_pages.cpp: /scores (page `scoresPage`, from 0) and /lobby
// for a visitor who is not signed in, from the pages kept in the state;
// none for anyone else.
std::optional<Reply> sharedPage(SharedState& state, const Request& request, std::string_view path,
                                std::size_t scoresPage);
