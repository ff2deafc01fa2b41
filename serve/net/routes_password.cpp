// /password: a signed-in player changes their password. The old one is
// checked on the hashing pool like a log-in, failures count against the same
// limits, and every other session of the account ends.
#include "serve/net/routes.h"

namespace {

Reply passwordRefusal(const Request& request, unsigned status, const std::string& name,
                      std::string_view reason) {
  logEvent("password change refused",
           {{"name", name}, {"address", request.address}, {"reason", reason}});
  if (request.json) return jsonRefusal(status, reason);
  return html(status, passwordPage(name, reason, ""));
}

struct Checked {
  bool matches = false;
  std::optional<std::string> newHash;
};

void keepNewPassword(SharedState& state, const Request& request, const std::string& name,
                     const Checked& checked, const std::function<void(Reply)>& done) {
  if (!checked.matches) return done(passwordRefusal(request, 403, name, "Wrong password."));
  passwordTryWasRight(state, request, name);
  done(guarded(request, [&] {
    if (!checked.newHash || !state.database->setPasswordHash(name, *checked.newHash))
      return passwordRefusal(request, 500, name, "The password could not be kept.");
    state.database->deleteSessions(name);
    std::string cookie = newSessionCookie(state, name, request.secure);
    logEvent("password changed", {{"name", name}, {"address", request.address}});
    Reply reply =
        request.json ? jsonOk() : html(200, passwordPage(name, "", "Your password was changed."));
    reply.headers.emplace_back("Set-Cookie", std::move(cookie));
    return reply;
  }));
}

}  // namespace

Reply passwordPageFor(SharedState& state, const Request& request) {
  const auto name = state.signedInName(request.cookie);
  if (!name) return redirect("/");
  return html(200, passwordPage(*name, "", ""));
}

void changePassword(SharedState& state, const Request& request, std::function<void(Reply)> done) {
  if (request.origin && !ownOrigin(request))
    return done(refusal(request, 403, "Refused", "This form was sent from another site."));
  const auto signedIn = state.signedInName(request.cookie);
  if (!signedIn) return done(request.json ? jsonRefusal(401, "Sign in first.") : redirect("/"));
  const std::string name = *signedIn;
  const std::string current = formField(request.body, "password").value_or("");
  const std::string next = formField(request.body, "new").value_or("");
  if (const auto again = formField(request.body, "again"); again && *again != next)
    return done(passwordRefusal(request, 400, name, "The new passwords differ."));
  if (auto problem = passwordProblem(next); !problem.empty())
    return done(passwordRefusal(request, 400, name, problem));
  if (hashQueueFull(state)) return done(busyRefusal(request));
  if (!startPasswordTry(state, request, name))
    return done(passwordRefusal(request, 429, name, "Too many failed tries; wait a minute."));
  hashThen(
      state,
      [hash = state.database->passwordHash(name), current, next] {
        Checked checked;
        checked.matches = hash && passwordMatches(*hash, current);
        if (checked.matches) checked.newHash = hashPassword(next);
        return checked;
      },
      [&state, request, name, done](Checked checked) {
        keepNewPassword(state, request, name, checked, done);
      });
}
