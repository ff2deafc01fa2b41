// The limits of sign-ins, counted in the store so that every host of a
// shared database counts against the same limits. Keys are kept as digests:
// the store holds no names or addresses of strangers in the clear.
#include "serve/net/routes.h"

namespace {

constexpr std::int64_t minute = 60;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t day = 24 * hour;
// A name signed in rightly from an address within this long is not held by
// the slower per-name count there, so guesses spread over many addresses
// cannot lock the owner out of a known one.
constexpr std::int64_t knownAddressFor = 30 * day;

constexpr const char* signedInKind = "signed in";

std::string keyOf(std::string_view text) { return tokenDigest(text); }
std::string nameAndAddress(const std::string& name, const std::string& address) {
  return keyOf(name + '\n' + address);
}

// The per-name count does not hold a known name and address.
std::vector<LimitCount> passwordTryCounts(const ServerLimits& limits, const std::string& name,
                                          const std::string& address, bool knownAddress) {
  std::vector<LimitCount> counts = {
      {"failures by name and address", nameAndAddress(name, address), minute,
       limits.loginFailuresPerNameAndAddress},
      {"failures by address", keyOf(address), minute, limits.loginFailuresPerAddress}};
  if (!knownAddress)
    counts.push_back({"failures by name", keyOf(name), hour, limits.loginFailuresPerName});
  return counts;
}

}  // namespace

std::vector<LimitCount> registrationCounts(const ServerLimits& limits, const std::string& address) {
  return {{"registrations a minute", keyOf(address), minute, limits.registrationsPerMinute},
          {"registrations a day", keyOf(address), day, limits.registrationsPerDay}};
}

bool countPasswordTry(Store& store, const ServerLimits& limits, const std::string& name,
                      const std::string& address, std::int64_t now) {
  const bool known = store.counted(signedInKind, nameAndAddress(name, address), now);
  return store.countIfRoom(passwordTryCounts(limits, name, address, known), now);
}

void withdrawCounts(Store& store, const std::vector<LimitCount>& counts) {
  for (const LimitCount& count : counts) store.withdrawCount(count.kind, count.key);
}

void withdrawPasswordTry(Store& store, const ServerLimits& limits, const std::string& name,
                         const std::string& address, std::int64_t now) {
  const bool known = store.counted(signedInKind, nameAndAddress(name, address), now);
  withdrawCounts(store, passwordTryCounts(limits, name, address, known));
}

void passwordTryWasRight(Store& store, const ServerLimits& limits, const std::string& name,
                         const std::string& address, std::int64_t now) {
  const std::string pair = nameAndAddress(name, address);
  withdrawPasswordTry(store, limits, name, address, now);
  // One mark a pair, its window starting again.
  store.withdrawCount(signedInKind, pair);
  store.countIfRoom({{signedInKind, pair, knownAddressFor, 1}}, now);
}

void startPasswordTry(SharedState& state, const Request& request, const std::string& name,
                      std::function<void(Reply)> done, std::function<void(bool)> then) {
  state.storage.run(
      [limits = state.options.limits, name, address = request.address, now = unixNow()](
          Store& store) { return countPasswordTry(store, limits, name, address, now); },
      [request, done = std::move(done), then = std::move(then)](std::optional<bool> room,
                                                                const std::string& error) {
        if (!room) return done(storageFailure(request, error));
        then(*room);
      });
}
