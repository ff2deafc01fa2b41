// What each address answers. Names in a path are checked against the name
// rules before they reach the database or a file path.
#include "serve/net/routes.h"

#include <algorithm>
#include <charconv>

namespace {

// 30 days, 2,592,000 seconds. newSession puts this length into both the stored expiry and the
// cookie's Max-Age, so the two run out together.
constexpr std::int64_t sessionSeconds = 30 * 24 * 3600;

Reply notFound() { return html(404, messagePage("Not found", "There is no such page.")); }

// Without a '?' find gives npos and substr takes everything; "/scores?page=3" gives "/scores". The
// result is a view into the target, so whatever outlives the request must copy it.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// The rest of `path` after `prefix`, when it starts so.
std::optional<std::string_view> after(std::string_view path, std::string_view prefix) {
  // An empty rest still counts as a match: "/watch/" gives an empty view, not none, so callers
  // must check what they get.
  if (!path.starts_with(prefix)) return std::nullopt;
  return path.substr(prefix.size());
}

// Names are kept in lower case; a capital typed on a phone is not a refusal.
std::string lowerCase(std::string text) {
  // Only the ASCII letters change, whatever the locale; other bytes pass through for nameProblem
  // to judge.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A page's links depend on who asks; only a page that has the mark pays
// for the session lookup.
// A page's navigation names who is signed in: as the page's own look-up
// found, or from one more look at the store when a cookie came; if the store
// fails, the page goes without.
void withSiteNav(SharedState& state, const Request& request, Reply reply,
                 const std::function<void(Reply)>& done) {
  // JSON and replies sent from a file go out as they are. A redirect has an empty but present html
  // body, so it passes this test and takes the longer way.
  if (!reply.body || reply.contentType.find("text/html") != 0) return done(std::move(reply));
  const auto token = cookieValue(request.cookie, sessionCookie);
  // Both are copied out before the reply is moved into withName; read afterwards they would come
  // from a moved-from object.
  const bool looked = reply.sessionLooked;
  const std::optional<std::string> found = reply.signedInAs;
  // Moves its reply out when called, so each path below may call it once at most. The body is
  // shared and const, so a new string replaces it and other holders keep theirs.
  auto withName = [reply = std::move(reply), done](const std::optional<std::string>& name) mutable {
    reply.body = std::make_shared<const std::string>(withNav(*reply.body, name));
    done(std::move(reply));
  };
  if (!token || token->empty()) return withName(std::nullopt);
  // The flag tells "looked and found nobody" from "never looked"; signedInAs alone is empty in
  // both cases.
  if (looked) return withName(found);
  state.storage.run(
      [digest = tokenDigest(*token), now = unixNow()](Store& store) {
        return store.sessionName(digest, now);
      },
      [withName](std::optional<std::optional<std::string>> name, const std::string&) mutable {
        // The outer optional is empty when the store failed, the inner one when no session
        // matched. Both become a page without a name.
        withName(name.value_or(std::nullopt));
      });
}

// The whole text must be one positive number: "12" gives 12, while "", "12x", "0", "-3" and a
// number too large for 64 bits give none.
std::optional<std::int64_t> recordingId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (code != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

// A player without a running game gets none at the cap or while the server
// stops: the refusal, logged with its reason.
std::optional<Reply> noRoomFor(const SharedState& state, const Request& request,
                               const std::string& name) {
  // A running game passes even when the server is full or stopping, so that its player can come
  // back to it.
  if (state.runningGame(name) || !(state.full() || state.stopping)) return std::nullopt;
  logEvent("game refused", {{"name", name},
                            {"address", request.address},
                            {"reason", state.stopping ? "server stopping" : "player cap"}});
  // When the server is both full and stopping, stopping is the reason told, as it is in the log.
  if (state.stopping) return refusal(request, 503, "The server is stopping", "Try again soon.");
  return refusal(request, 503, "The server is full",
                 "Every place is taken; try again in a few minutes.");
}

// A new game past the limit of the client's address.
std::optional<Reply> noRoomAtAddress(const SharedState& state, const Request& request,
                                     const std::string& name) {
  // Coming back to a running game adds none to the address's count, so the limit is asked only for
  // a new one.
  if (state.runningGame(name) || !state.addressFull(request.address)) return std::nullopt;
  logEvent("game refused",
           {{"name", name}, {"address", request.address}, {"reason", "games per address"}});
  return refusal(request, 429, "Too many games",
                 "Your address has as many games running as it may; end one first.");
}

// A watcher past the game's cap or its address's.
std::optional<Reply> noRoomToWatch(const SharedState& state, const Request& request,
                                   const std::string& name) {
  // None when no such game runs here. Then only the address's limit applies: a missing game is no
  // reason for a refusal at this point.
  const auto game = state.runningGame(name);
  const bool gameFull =
      game && game->watcherCount() >= static_cast<std::size_t>(state.options.watchersPerGame);
  // This only asks and takes no slot, so the answer holds for this moment alone and the count
  // stays as it was.
  if (!gameFull && state.watchers->refusal(request.address) == ConnectionRefusal::none)
    return std::nullopt;
  logEvent("websocket refused",
           {{"name", name},
            {"address", request.address},
            {"reason", gameFull ? "watchers per game" : "watchers per address"}});
  if (gameFull)
    return refusal(request, 503, "Enough watchers", "This game has as many watchers as it takes.");
  return refusal(request, 429, "Too many games watched",
                 "Your address watches as many games as it may.");
}

// A program gets JSON. A browser gets a redirect, so that reloading the page it lands on does not
// send the form again.
Reply signedIn(SharedState& state, const Request& request, const std::string& name,
               std::string cookie) {
  if (request.json) return jsonSignedIn(state, name, std::move(cookie));
  // The lobby, not a game: signing in only to watch starts nothing.
  Reply reply = redirect("/lobby");
  reply.headers.emplace_back("Set-Cookie", std::move(cookie));
  return reply;
}

// Counts taken back in the background: the refusal does not wait for it,
// and a store that fails keeps the count, which only errs towards the limit.
void giveBack(SharedState& state, std::function<void(Store&)> withdraw) {
  // The callback is empty because nobody waits for the outcome. Work that returns nothing still
  // reports through an optional<bool>, empty on failure.
  state.storage.run(std::move(withdraw), [](std::optional<bool>, const std::string&) {});
}

// Asked at the door and again once the store has answered: the tries that
// came together all passed the door while none had reached the queue.
Reply hashQueueRefusal(const Request& request, const std::string& name) {
  logEvent("sign-in refused",
           {{"name", name}, {"address", request.address}, {"reason", "hash queue full"}});
  return busyRefusal(request);
}

Reply signInRefusal(const Request& request, unsigned status, const std::string& name,
                    std::string_view reason) {
  // One reason serves the log, the JSON and the page. The typed name goes back into the page, the
  // password does not.
  logEvent("sign-in refused", {{"name", name}, {"address", request.address}, {"reason", reason}});
  if (request.json) return jsonRefusal(status, reason);
  return html(status, signInPage(std::nullopt, reason, name));
}

void hashNewAccount(SharedState& state, const Request& request, const std::string& name,
                    const std::string& password, const std::function<void(Reply)>& done);
void checkPassword(SharedState& state, const Request& request, const std::string& name,
                   const std::string& password, const std::optional<std::string>& hash,
                   const std::function<void(Reply)>& done);

// Three stages, each ending in one call of `done`: the rules for name and password, then one store
// job that looks the name up and counts the try, then hashNewAccount. The callbacks run after this
// function has returned, so they copy the request and hold only the shared state by reference.
void registerAccount(SharedState& state, const Request& request, const std::string& name,
                     const std::string& password, std::function<void(Reply)> done) {
  // The rules come before the store, so a mistyped form costs nothing of the address's allowance.
  if (auto problem = nameProblem(name); !problem.empty())
    return done(signInRefusal(request, 400, name, problem));
  if (auto problem = passwordProblem(password); !problem.empty())
    return done(signInRefusal(request, 400, name, problem));
  enum class Registration { taken, counted, tooMany };
  state.storage.run(
      [name, counts = registrationCounts(state.options.limits, request.address),
       now = unixNow()](Store& store) {
        // Looked up before counting, so that asking for a taken name uses up no room. The answer
        // can be out of date once the password is hashed; createAccount decides in the end.
        if (store.passwordHash(name)) return Registration::taken;
        return store.countIfRoom(counts, now) ? Registration::counted : Registration::tooMany;
      },
      [&state, request, name, password, done](std::optional<Registration> registration,
                                              const std::string& error) {
        if (!registration) return done(storageFailure(request, error));
        if (*registration == Registration::taken)
          return done(signInRefusal(request, 409, name, "That name is taken."));
        if (*registration == Registration::tooMany)
          return done(signInRefusal(request, 429, name,
                                    "Too many new accounts from your address; try again later."));
        hashNewAccount(state, request, name, password, done);
      });
}

// Counted against the limits of the address, the password is hashed and the
// account and its first session are stored in one transaction: both, or
// neither.
void hashNewAccount(SharedState& state, const Request& request, const std::string& name,
                    const std::string& password, const std::function<void(Reply)>& done) {
  // The queue can have filled while the store worked. The registration is already counted by now,
  // so it is taken back with counts built from the same limits and address.
  if (hashQueueFull(state)) {
    giveBack(state, [counts = registrationCounts(state.options.limits, request.address)](
                        Store& store) { withdrawCounts(store, counts); });
    return done(hashQueueRefusal(request, name));
  }
  // The work runs on the hashing pool after this call has returned, hence the copy of the
  // password.
  hashThen(
      state, [password] { return hashPassword(password); },
      [&state, request, name, done](std::optional<std::string> hash) {
        if (!hash)
          return done(signInRefusal(request, 500, name, "The password could not be kept."));
        // Made after the slow hash, so the session's time starts when the account is about to be
        // stored. The token itself is only in the cookie; the store gets its digest.
        const NewSession session = newSession(request.secure);
        stored(
            state, request, done,
            [name, hash = *hash, session](Store& store) {
              return store.inTransaction([&] {
                // Two registrations of one name can both have found it free. The later one fails
                // here, gets no session and is answered 409.
                if (!store.createAccount(name, hash)) return false;
                store.createSession(session.digest, name, session.expires);
                return true;
              });
            },
            [&state, request, name, session](bool made) {
              if (!made) return signInRefusal(request, 409, name, "That name is taken.");
              logEvent("registered", {{"name", name}, {"address", request.address}});
              // Only once the account is stored, so the score table gains no player whose
              // registration failed.
              state.scores.addPlayer(name);
              return signedIn(state, request, name, session.cookie);
            });
      });
}

void logIn(SharedState& state, const Request& request, const std::string& name,
           const std::string& password, std::function<void(Reply)> done) {
  // The limit is settled first: a try without room reads no password hash and does no hashing.
  startPasswordTry(state, request, name, done, [&state, request, name, password, done](bool room) {
    if (!room)
      return done(signInRefusal(request, 429, name, "Too many failed tries; wait a minute."));
    // Such a name could not have been registered, so the store is not asked. It still goes through
    // checkPassword, without a hash, and gets the same answer as a wrong password.
    if (!nameProblem(name).empty()) return checkPassword(state, request, name, password, {}, done);
    state.storage.run(
        [name](Store& store) { return store.passwordHash(name); },
        [&state, request, name, password, done](std::optional<std::optional<std::string>> hash,
                                                const std::string& error) {
          if (!hash) return done(storageFailure(request, error));
          // The inner optional is empty for an unknown name. It is passed on rather than refused
          // here, so that the answer does not tell which of the two was wrong.
          checkPassword(state, request, name, password, *hash, done);
        });
  });
}

// On the hashing pool, then a new session stored.
void checkPassword(SharedState& state, const Request& request, const std::string& name,
                   const std::string& password, const std::optional<std::string>& hash,
                   const std::function<void(Reply)>& done) {
  // No password has been compared yet, so a try turned away by a full queue is withdrawn and does
  // not count as a failed one.
  if (hashQueueFull(state)) {
    giveBack(state,
             [limits = state.options.limits, name, address = request.address, now = unixNow()](
                 Store& store) { withdrawPasswordTry(store, limits, name, address, now); });
    return done(hashQueueRefusal(request, name));
  }
  hashThen(
      state,
      [hash, password] {
        // With a hash the comparison decides. Without one the password goes through
        // spendPasswordCheck and the result is false, so an unknown name does not skip straight to
        // the refusal.
        if (hash) return passwordMatches(*hash, password);
        spendPasswordCheck(password);
        return false;
      },
      [&state, request, name, done](bool matches) {
        if (!matches) return done(signInRefusal(request, 403, name, "Wrong name or password."));
        const NewSession session = newSession(request.secure);
        stored(
            state, request, done,
            [name, session, limits = state.options.limits, address = request.address,
             now = unixNow()](Store& store) {
              // The right password is noted and the session stored in one job, before the cookie
              // is sent: a browser never holds a cookie whose session is still to be written.
              passwordTryWasRight(store, limits, name, address, now);
              store.createSession(session.digest, name, session.expires);
            },
            [&state, request, name, session](bool) {
              logEvent("sign-in ok", {{"name", name}, {"address", request.address}});
              return signedIn(state, request, name, session.cookie);
            });
      });
}

void signIn(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  // First of all, before the body is read: a form from another site causes no store work and no
  // hashing. A request without an Origin is refused as well.
  if (!ownOrigin(request)) {
    logEvent("sign-in refused", {{"address", request.address},
                                 {"origin", request.origin.value_or("")},
                                 {"reason", request.origin ? "foreign origin" : "no origin"}});
    return done(refusal(request, 403, "Refused", "This form was sent from another site."));
  }
  const std::string name = lowerCase(formField(request.body, "name").value_or(""));
  // The cheap check at the door, before the password is read from the form or the store is asked.
  if (hashQueueFull(state)) return done(hashQueueRefusal(request, name));
  const std::string password = formField(request.body, "password").value_or("");
  // Only the field's presence matters, not its value. If both fields came, register wins.
  if (formField(request.body, "register"))
    return registerAccount(state, request, name, password, done);
  if (formField(request.body, "login")) return logIn(state, request, name, password, done);
  // Programs say which they mean.
  if (request.json) return done(signInRefusal(request, 400, name, "Press Register or Log in."));
  // The page's one button, or Enter: a name that exists logs in, a new one
  // is registered.
  if (!nameProblem(name).empty()) return registerAccount(state, request, name, password, done);
  // The job reduces the hash to yes or no, so the hash itself does not leave it. logIn reads it
  // again if it is needed.
  state.storage.run([name](Store& store) { return store.passwordHash(name).has_value(); },
                    [&state, request, name, password, done](std::optional<bool> exists,
                                                            const std::string& error) {
                      if (!exists) return done(storageFailure(request, error));
                      if (*exists) return logIn(state, request, name, password, done);
                      // The name may be taken between the two store jobs. registerAccount looks
                      // again, so that ends in a 409 and not in a second account.
                      registerAccount(state, request, name, password, done);
                    });
}

void logOut(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  const auto token = cookieValue(request.cookie, sessionCookie);
  stored(
      state, request, std::move(done),
      [digest = token ? tokenDigest(*token) : ""](Store& store) {
        if (!digest.empty()) store.deleteSession(digest);
      },
      [](bool) {
        Reply reply = redirect("/");
        // Max-Age=0 makes the browser drop the cookie. Name and Path must match those newSession
        // sets, or the browser would keep the old one beside it.
        reply.headers.emplace_back(
            "Set-Cookie",
            std::string(sessionCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        return reply;
      });
}

// Serves the page only; no game is started here. The two room checks give the player a readable
// refusal now, and playerRefusal makes them again when the socket opens, since the places may be
// gone by then.
void play(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  withSession(state, request, std::move(done),
              [&state, request](const std::optional<std::string>& name) -> Reply {
                if (!name) return html(200, signInPage(std::nullopt, "", "", "Sign in to play."));
                if (auto refused = noRoomFor(state, request, *name)) return std::move(*refused);
                if (auto refused = noRoomAtAddress(state, request, *name))
                  return std::move(*refused);
                return html(200, playPage(*name, ownBaseUrl(state.options)));
              });
}

// Sets a file and no body, so withSiteNav leaves the reply alone. The name goes into a path and a
// header, so it must have passed nameProblem first, as recordings makes sure. Name "elf" and id 12
// give elf-12.ttyrec.
Reply recordingFile(SharedState& state, const std::string& name, std::int64_t id) {
  Reply reply;
  reply.contentType = "application/octet-stream";
  reply.file = state.recordingFile(name, id);
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "-" +
                                                        std::to_string(id) + ".ttyrec\"");
  return reply;
}

// /recordings/NAME, /recordings/NAME/ID and /recordings/NAME/ID.ttyrec.
void recordings(SharedState& state, const Request& request, std::string_view rest,
                std::function<void(Reply)> done) {
  // Without a slash the whole rest is the name. It is copied because the callbacks below outlive
  // the request's path.
  const std::string name(rest.substr(0, rest.find('/')));
  if (!nameProblem(name).empty()) return done(notFound());
  // Equal sizes mean that no slash followed. "elf/" is one longer, goes on with an empty id and
  // ends as not found.
  if (rest.size() == name.size())
    return stored(
        state, request, std::move(done),
        [name](Store& store) { return store.finishedRecordings(name); },
        [name](const std::vector<Recording>& list) {
          return html(200, recordingsPage(name, list));
        });
  // The 1 skips the slash: "elf/12.ttyrec" leaves "12.ttyrec", which is a download; without the
  // suffix "12" remains and gives id 12.
  std::string_view file = rest.substr(name.size() + 1);
  constexpr std::string_view raw = ".ttyrec";
  const bool download = file.ends_with(raw);
  if (download) file.remove_suffix(raw.size());
  const auto id = recordingId(file);
  if (!id) return done(notFound());
  stored(
      state, request, std::move(done),
      [name, id = *id](Store& store) { return store.hasFinishedRecording(name, id); },
      [&state, name, id = *id, download](bool finished) {
        // Name and id are asked for together, so an id under the wrong player's name is not found,
        // and neither is a game still being recorded.
        if (!finished) return notFound();
        return download ? recordingFile(state, name, id) : html(200, replayPage(name, id));
      });
}

Reply page(SharedState& state, const Request& request, std::string_view path);

// The pages that read the store answer once it has; the others at once.
void storedPage(SharedState& state, const Request& request, std::string_view path,
                std::function<void(Reply)> done) {
  if (path == "/")
    return withSession(state, request, std::move(done), [](const std::optional<std::string>& name) {
      return html(200, signInPage(name, "", ""));
    });
  if (path == "/play") return play(state, request, std::move(done));
  // A program's request for the lobby falls through to page, which answers in JSON and needs no
  // session.
  if (path == "/lobby" && !request.json)
    return withSession(state, request, std::move(done),
                       [&state](const std::optional<std::string>& name) {
                         return html(200, lobbyPage(state.lobby(), name, state.hosts != nullptr));
                       });
  if (path == "/password") return passwordPageFor(state, request, std::move(done));
  // A name that breaks the rules falls through to page, which answers it with not found. The name
  // is copied for the callback, as the path is only a view.
  if (auto watched = after(path, "/watch/"); watched && nameProblem(*watched).empty())
    return withSession(
        state, request, std::move(done),
        [&state, player = std::string(*watched)](const std::optional<std::string>& name) {
          // The page is made whether or not the game is running, and for visitors who are not
          // signed in; it is told only whether there is a session, not whose.
          return html(200, watchPage(player, ownBaseUrl(state.options), name.has_value()));
        });
  if (path == "/logout") return logOut(state, request, std::move(done));
  if (auto rest = after(path, "/recordings/"))
    return recordings(state, request, *rest, std::move(done));
  done(page(state, request, path));
}

// /scores?page=N, counted from 1: the page's index, the first or the last
// for a number outside them.
std::size_t scoresPageIndex(const SharedState& state, const Request& request) {
  const std::string_view target = request.target;
  const auto query = target.find('?');
  const std::string number =
      formField(query == std::string_view::npos ? "" : target.substr(query + 1), "page")
          .value_or("");
  // Stays 1 when from_chars finds no digits or a number too large, since it then leaves the value
  // untouched. Trailing text is ignored: "3x" reads as 3.
  std::size_t page = 1;
  std::from_chars(number.data(), number.data() + number.size(), page);
  const std::size_t rows = state.scores.ranked().size();
  // Rounded up: were scoresPerPage 50, 101 rows would give (101 + 49) / 50 = 3 pages. An empty
  // table still has one page, which keeps `pages - 1` below from wrapping.
  const std::size_t pages = std::max<std::size_t>(1, (rows + scoresPerPage - 1) / scoresPerPage);
  // Zero is caught before the subtraction, which would wrap to a huge index. Of 3 pages, page 2
  // gives index 1 and page 9 gives min(8, 2) = 2.
  return std::min(page > 0 ? page - 1 : 0, pages - 1);
}

Reply scores(const SharedState& state, const Request& request) {
  return html(200, scoresPage(state.scores.ranked(), scoresPageIndex(state, request),
                              state.scores.ready()));
}

Reply page(SharedState& state, const Request& request, std::string_view path) {
  // Only programs get this far; storedPage has already answered browsers with the html lobby.
  if (path == "/lobby") return jsonLobby(state.lobby());
  if (path == "/scores") return scores(state, request);
  if (after(path, "/watch/")) return notFound();
  if (auto file = after(path, "/static/")) return staticReply(state, request, *file);
  // Browsers ask for this address by themselves; they get the static SVG icon.
  if (path == "/favicon.ico") return staticReply(state, request, "favicon.svg");
  return notFound();
}

}  // namespace

Reply html(unsigned status, std::string body) {
  Reply reply;
  reply.status = status;
  // The body is set even when the text is empty, so withSiteNav can tell such a reply from one
  // that is sent from a file.
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

Reply redirect(std::string location) {
  // 303 makes the browser follow with a GET, even after a POST.
  Reply reply = html(303, "");
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply storageFailure(const Request& request, const std::string& error) {
  // The store's own error goes to the log alone; the client gets a general text.
  logEvent("database error", {{"address", request.address}, {"reason", error}});
  return refusal(request, 503, "Try again later",
                 "The server cannot keep or read its records right now.");
}

Reply refusal(const Request& request, unsigned status, std::string_view title,
              std::string_view text) {
  // A program gets only the text; the title is for the page.
  return request.json ? jsonRefusal(status, text) : html(status, messagePage(title, text));
}

bool ownOrigin(const Request& request) {
  // A missing Origin or Host counts as foreign. Both the forms and the WebSocket upgrades rely on
  // this, as browsers let a page open a socket to another site.
  return request.origin && !request.host.empty() && originHost(*request.origin) == request.host;
}

NewSession newSession(bool secure) {
  // The token goes only into the cookie and its digest only into the store, so what is stored
  // cannot be sent back as a cookie. Secure is added only over https, because a browser would not
  // return such a cookie over plain http.
  const std::string token = newSessionToken();
  return {tokenDigest(token), unixNow() + sessionSeconds,
          std::string(sessionCookie) + "=" + token +
              "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(sessionSeconds) +
              (secure ? "; Secure" : "")};
}

bool hashQueueFull(const SharedState& state) {
  // With a limit of 8, the ninth is refused while eight wait. Work already posted is not affected.
  return state.hashesWaiting >= state.options.limits.hashQueue;
}

Reply busyRefusal(const Request& request) {
  Reply reply = refusal(request, 503, "Busy", "The server is busy; try again in a moment.");
  // In seconds: tells a client that honours it to wait five before trying again.
  reply.headers.emplace_back("Retry-After", "5");
  return reply;
}

void answer(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  const std::string_view path = pathOf(request.target);
  // Each answer's page gets its navigation before it goes.
  auto navigated = [&state, request, done](Reply reply) {
    withSiteNav(state, request, std::move(reply), done);
  };
  // The POST answers go through `navigated`. The GET path below passes plain `done`, because
  // pageReply adds the navigation itself and would otherwise add it twice.
  if (request.method == "POST" && path == "/") return signIn(state, request, navigated);
  if (request.method == "POST" && path == "/password")
    return changePassword(state, request, navigated);
  if (request.method != "GET" && request.method != "HEAD") {
    Reply reply = html(405, messagePage("Not allowed", "This address takes no such request."));
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return done(reply);
  }
  // True means that it has taken over the answer and the call of `done`; going on would answer the
  // request twice.
  if (answerAcrossHosts(state, request, path, done)) return;
  pageReply(state, request, path, done);
}

void pageReply(SharedState& state, const Request& request, std::string_view path,
               std::function<void(Reply)> done) {
  // A page that is alike for everyone is tried first and goes out without withSiteNav, so it needs
  // no session look-up. The scores index is worked out for every path, but only the scores have
  // pages.
  if (auto shared = sharedPage(state, request, path, scoresPageIndex(state, request)))
    return done(taggedPage(request, std::move(*shared)));
  storedPage(state, request, path, [&state, request, done](Reply reply) {
    // The navigation goes in before the tag is made: the tag must belong to the body as sent, or a
    // browser could keep showing the page with the wrong name after signing in or out.
    withSiteNav(state, request, std::move(reply),
                [request, done](Reply page) { done(taggedPage(request, std::move(page))); });
  });
}

namespace {

// The refusal of an upgrade that needs no session, or none; `role` and
// `name` filled in.
std::optional<Reply> upgradeRefusal(SharedState& state, const Request& request, SocketRole& role,
                                    std::string& name) {
  const std::string_view path = pathOf(request.target);
  const auto watched = after(path, "/ws/watch/");
  const auto chatted = after(path, "/ws/chat/");
  const bool lobby = path == "/ws/lobby";
  // Any other path, or a name that breaks the rules, is not found. This comes before the name is
  // used to find a game or reaches the log.
  if (path != "/ws/play" && !lobby && !(watched && nameProblem(*watched).empty()) &&
      !(chatted && nameProblem(*chatted).empty()))
    return notFound();
  if (!ownOrigin(request)) {
    logEvent("websocket refused", {{"address", request.address},
                                   {"origin", request.origin.value_or("")},
                                   {"reason", request.origin ? "foreign origin" : "no origin"}});
    return refusal(request, 403, "Refused", "Connections from another site are refused.");
  }
  if (lobby) {
    role = SocketRole::lobby;
    return std::nullopt;
  }
  if (chatted) {
    role = SocketRole::chat;
    // Only the game's half of the socket's name so far; checkChatter adds the member once the
    // session is known.
    name = *chatted;
    return std::nullopt;
  }
  if (watched) {
    role = SocketRole::watcher;
    name = *watched;
    // Watching needs no session, so the caps on watchers are all that can refuse it here.
    return noRoomToWatch(state, request, name);
  }
  // The name stays empty: who plays comes from the session, which checkUpgrade looks up next, and
  // never from the address.
  role = SocketRole::player;
  return std::nullopt;
}

// The player's: signed in, and room for their game.
std::optional<Reply> playerRefusal(SharedState& state, const Request& request,
                                   const std::optional<std::string>& player) {
  if (!player) {
    logEvent("websocket refused", {{"address", request.address}, {"reason", "no session"}});
    return refusal(request, 401, "Sign in first", "Sign in to play.");
  }
  // The server's own limits come first, so a player hears that it is full or stopping before
  // hearing about their address.
  if (auto refused = noRoomFor(state, request, *player)) return refused;
  return noRoomAtAddress(state, request, *player);
}

// Only the signed-in chat; the socket's name carries the game and who chats.
void checkChatter(SharedState& state, const Request& request, const std::string& game,
                  UpgradeAnswer then) {
  // Holds its own copy of the request because the store's callback may call it later. It logs as
  // it builds the reply, so it is called only where the refusal is really sent.
  const auto refused = [request] {
    logEvent("websocket refused",
             {{"address", request.address}, {"reason", "chat without a session"}});
    return refusal(request, 401, "Sign in first", "Sign in to chat.");
  };
  const auto token = cookieValue(request.cookie, sessionCookie);
  if (!token || token->empty()) return then(refused(), SocketRole::chat, "");
  state.storage.run([digest = tokenDigest(*token),
                     now = unixNow()](Store& store) { return store.sessionName(digest, now); },
                    [request, game, refused, then](std::optional<std::optional<std::string>> member,
                                                   const std::string& error) {
                      if (!member)
                        return then(storageFailure(request, error), SocketRole::chat, "");
                      // An empty outer optional was a failing store, answered 503 above; an empty
                      // inner one is a session that is unknown or over, answered 401.
                      if (!*member) return then(refused(), SocketRole::chat, "");
                      // For the game of "elf" and the member "troll" the name becomes "elf/troll".
                      then(std::nullopt, SocketRole::chat, game + "/" + **member);
                    });
}

}  // namespace

// Calls `then` once on each path: at once when no session is needed or no cookie came, otherwise
// from the store's callback, after this function has returned. Callers must be ready for both.
void checkUpgrade(SharedState& state, const Request& request, UpgradeAnswer then) {
  // Starts as player, the first of the roles. A refusal made before the path's role is set carries
  // that value, so the role means something only when there is no refusal.
  SocketRole role{};
  std::string name;
  if (auto refused = upgradeRefusal(state, request, role, name))
    return then(std::move(refused), role, name);
  if (role == SocketRole::chat) return checkChatter(state, request, name, std::move(then));
  if (role != SocketRole::player) return then(std::nullopt, role, name);
  const auto token = cookieValue(request.cookie, sessionCookie);
  // An empty player makes playerRefusal log the missing session and answer 401, without asking the
  // store.
  if (!token || token->empty()) return then(playerRefusal(state, request, {}), role, "");
  state.storage.run([digest = tokenDigest(*token),
                     now = unixNow()](Store& store) { return store.sessionName(digest, now); },
                    [&state, request, then](std::optional<std::optional<std::string>> player,
                                            const std::string& error) {
                      if (!player)
                        return then(storageFailure(request, error), SocketRole::player, "");
                      // The room checks run after the look-up, on the player the session names.
                      // That name is passed even with a refusal, and is empty when no session was
                      // found.
                      then(playerRefusal(state, request, *player), SocketRole::player,
                           player->value_or(""));
                    });
}
