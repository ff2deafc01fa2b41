// /password: a signed-in player changes their password. The old one is
// checked on the hashing pool like a log-in, failures count against the same
// limits, and every other session of the account ends.
#include "serve/net/routes.h"

namespace {

// The reason is logged before the answer is made, so the log has it whichever form the client
// asked for: JSON, or the password page shown again with the reason on it.
Reply passwordRefusal(const Request& request, unsigned status, const std::string& name,
                      std::string_view reason) {
  logEvent("password change refused",
           {{"name", name}, {"address", request.address}, {"reason", reason}});
  if (request.json) return jsonRefusal(status, reason);
  return html(status, passwordPage(name, reason, ""));
}

// What the hashing pool hands back. newHash is only filled in after a match, so matches without
// newHash means that hashing the new password gave nothing.
struct Checked {
  bool matches = false;
  std::optional<std::string> newHash;
};

// The new hash, the end of every other session and a new one for this page,
// in one transaction: all of it, or none.
void keepNewPassword(SharedState& state, const Request& request, const std::string& name,
                     const Checked& checked, const std::function<void(Reply)>& done) {
  // Tested before newHash, which is also empty after a wrong password: the other way round, a
  // wrong password would be answered 500 instead of 403.
  if (!checked.matches) return done(passwordRefusal(request, 403, name, "Wrong password."));
  if (!checked.newHash)
    return done(passwordRefusal(request, 500, name, "The password could not be kept."));
  const NewSession session = newSession(request.secure);
  stored(
      state, request, done,
      [name, hash = *checked.newHash, session, limits = state.options.limits,
       address = request.address, now = unixNow()](Store& store) {
        // Outside the transaction: the old password was right even if the change then fails, so
        // the counted try is taken back either way.
        passwordTryWasRight(store, limits, name, address, now);
        return store.inTransaction([&] {
          if (!store.setPasswordHash(name, hash)) return false;
          // Deleting comes first, since it goes by name and would take the new session with it. It
          // also ends the session that sent this request.
          store.deleteSessions(name);
          store.createSession(session.digest, name, session.expires);
          return true;
        });
      },
      [request, name, session](bool kept) {
        if (!kept) return passwordRefusal(request, 500, name, "The password could not be kept.");
        logEvent("password changed", {{"name", name}, {"address", request.address}});
        Reply reply = request.json
                          ? jsonOk()
                          : html(200, passwordPage(name, "", "Your password was changed."));
        // JSON clients need the cookie too: the session they came with has just been deleted.
        reply.headers.emplace_back("Set-Cookie", session.cookie);
        return reply;
      });
}

// The signed-in name and its password hash, from one call to the store.
struct Account {
  std::optional<std::string> name;
  std::optional<std::string> hash;
};

// The form is checked first, then the try is counted, then the hashing starts, so a mistyped new
// password uses up no try and no hashing time.
void checkAndChange(SharedState& state, const Request& request, const Account& account,
                    const std::function<void(Reply)>& done) {
  // No name means that there was no cookie, or that the store knew no session for it.
  if (!account.name) return done(request.json ? jsonRefusal(401, "Sign in first.") : redirect("/"));
  const std::string name = *account.name;
  const std::string current = formField(request.body, "password").value_or("");
  const std::string next = formField(request.body, "new").value_or("");
  // A client may leave "again" out; it is compared only when sent. A missing "new" counts as empty
  // and is left to passwordProblem.
  if (const auto again = formField(request.body, "again"); again && *again != next)
    return done(passwordRefusal(request, 400, name, "The new passwords differ."));
  if (auto problem = passwordProblem(next); !problem.empty())
    return done(passwordRefusal(request, 400, name, problem));
  if (hashQueueFull(state)) return done(busyRefusal(request));
  // The try is counted as a failure before the password is checked and withdrawn once it proves
  // right, so guesses sent side by side cannot all pass before the first is counted.
  startPasswordTry(
      state, request, name, done,
      [&state, request, name, hash = account.hash, current, next, done](bool room) {
        if (!room)
          return done(passwordRefusal(request, 429, name, "Too many failed tries; wait a minute."));
        // The queue may have filled while the store was counting. No password has been checked by
        // then, so the try is withdrawn; the answer does not wait for that.
        if (hashQueueFull(state)) {
          state.storage.run(
              [limits = state.options.limits, name, address = request.address, now = unixNow()](
                  Store& store) { withdrawPasswordTry(store, limits, name, address, now); },
              [](std::optional<bool>, const std::string&) {});
          return done(busyRefusal(request));
        }
        // The first function runs on the hashing pool, so it captures copies and leaves state
        // alone; the second carries on with the result.
        hashThen(
            state,
            [hash, current, next] {
              Checked checked;
              // An account without a stored hash matches nothing and is answered like a wrong
              // password. The new password is hashed only after a match, so a wrong guess costs
              // one hash at most.
              checked.matches = hash && passwordMatches(*hash, current);
              if (checked.matches) checked.newHash = hashPassword(next);
              return checked;
            },
            [&state, request, name, done](Checked checked) {
              keepNewPassword(state, request, name, checked, done);
            });
      });
}

}  // namespace

void passwordPageFor(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  withSession(state, request, std::move(done), [](const std::optional<std::string>& name) {
    return name ? html(200, passwordPage(*name, "", "")) : redirect("/");
  });
}

void changePassword(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  if (request.origin && !ownOrigin(request))
    return done(refusal(request, 403, "Refused", "This form was sent from another site."));
  const auto token = cookieValue(request.cookie, sessionCookie);
  // Without a token there is nothing to look up, so the store is not asked, and the empty Account
  // is answered as not signed in.
  if (!token || token->empty()) return checkAndChange(state, request, {}, done);
  state.storage.run(
      [digest = tokenDigest(*token), now = unixNow()](Store& store) {
        Account account{store.sessionName(digest, now), std::nullopt};
        if (account.name) account.hash = store.passwordHash(*account.name);
        return account;
      },
      [&state, request, done](std::optional<Account> account, const std::string& error) {
        // A missing Account means that the store call failed; an Account without a name means that
        // nobody is signed in.
        if (!account) return done(storageFailure(request, error));
        checkAndChange(state, request, *account, done);
      });
}
