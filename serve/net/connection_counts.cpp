// Open connections counted per address and in all; each connection holds a
// slot for its life and gives it back when it goes.
#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "serve/net/net.h"

namespace {

// Descriptors kept free of connections: standard streams, the event loop's
// own, the listener, the database and its journal, refusals being answered,
// and a game being started.
constexpr std::uint64_t fixedDescriptors = 96;
// The server's side of each game: its pseudo-terminal and its recording.
constexpr std::uint64_t descriptorsPerGame = 4;
// A connection's socket, and the file it may be sending.
constexpr std::uint64_t descriptorsPerConnection = 2;
// Raised to this when the hard limit allows, as the unit's LimitNOFILE does.
constexpr rlim_t openFilesWanted = 65536;

}  // namespace

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionCounts> counts, std::string address)
    : counts_(std::move(counts)), address_(std::move(address)) {}

ConnectionSlot::~ConnectionSlot() {
  if (counts_) counts_->release(address_);
}

ConnectionCounts::ConnectionCounts(std::size_t overall, std::size_t perAddress,
                                   bool (*uncapped)(std::string_view))
    : overall_(overall), perAddress_(perAddress), uncapped_(uncapped) {}

std::size_t ConnectionCounts::of(const std::string& address) const {
  const auto found = perAddressCounts_.find(address);
  return found == perAddressCounts_.end() ? 0 : found->second;
}

ConnectionRefusal ConnectionCounts::refusal(const std::string& address) const {
  // An address over its own cap is told so, whatever the others do.
  const bool capped = !uncapped_ || !uncapped_(address);
  if (capped && of(address) >= perAddress_) return ConnectionRefusal::address;
  if (total_ >= overall_) return ConnectionRefusal::overall;
  return ConnectionRefusal::none;
}

std::optional<ConnectionSlot> ConnectionCounts::take(const std::string& address,
                                                     ConnectionRefusal& refused) {
  refused = refusal(address);
  if (refused != ConnectionRefusal::none) return std::nullopt;
  ++total_;
  ++perAddressCounts_[address];
  return ConnectionSlot(shared_from_this(), address);
}

void ConnectionCounts::release(const std::string& address) {
  --total_;
  const auto found = perAddressCounts_.find(address);
  if (--found->second == 0) perAddressCounts_.erase(found);
}

std::uint64_t openFilesLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t wanted = std::min(limit.rlim_max, openFilesWanted);
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

std::uint64_t connectionRoom(std::uint64_t openFiles, int maxPlayers) {
  const std::uint64_t reserved =
      fixedDescriptors + descriptorsPerGame * static_cast<std::uint64_t>(maxPlayers);
  return openFiles > reserved ? (openFiles - reserved) / descriptorsPerConnection : 0;
}

// The connection cap leaves room in the open-files limit for the games and
// the server's own files; a cap given by hand is kept, and told when it does
// not fit.
bool SharedState::fitConnections(std::string& error) {
  const std::uint64_t openFiles = openFilesLimit();
  const std::uint64_t room = connectionRoom(openFiles, options.maxPlayers);
  const std::uint64_t overall =
      options.maxConnections > 0
          ? static_cast<std::uint64_t>(options.maxConnections)
          : std::min(static_cast<std::uint64_t>(defaultMaxConnections), room);
  if (overall == 0) {
    error = "the open-files limit (" + std::to_string(openFiles) + ") leaves no room for " +
            "connections beside " + std::to_string(options.maxPlayers) +
            " games: raise it (ulimit -n, LimitNOFILE) or lower --max-players";
    return false;
  }
  if (overall > room)
    logEvent("connection cap above the open-files limit",
             {{"max connections", std::to_string(overall)}, {"room", std::to_string(room)}});
  // A proxy or the SSH gateway on this machine connects for many clients;
  // the watchers it forwards count against their own addresses.
  const auto perAddress = static_cast<std::size_t>(options.connectionsPerAddress);
  connections = std::make_shared<ConnectionCounts>(overall, perAddress, trustedProxyPeer);
  watchers = std::make_shared<ConnectionCounts>(std::numeric_limits<std::size_t>::max(),
                                                options.watchersPerAddress, trustedProxyPeer);
  logEvent("connection limits", {{"open files", std::to_string(openFiles)},
                                 {"connections", std::to_string(overall)},
                                 {"per address", std::to_string(perAddress)},
                                 {"uncapped", "127.0.0.1 and ::1"}});
  return true;
}
