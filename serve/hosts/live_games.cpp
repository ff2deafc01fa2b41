// Every statement on the tables the hosts share (the store's migrations make
// them). A player's lock is a session-level advisory lock on a 64-bit hash
// of the name, so it goes with the session of a host that dies.
#include <libpq-fe.h>

#include "serve/core/core.h"
#include "serve/hosts/hosts.h"

namespace {

// Keeps the hosts' shared view of players in PostgreSQL: who holds a player's lock, which games
// are live and where, and the newest save of each player. setUpHost comes first on a connection,
// beatHost then keeps the host's rows fresh, and liveGames leaves out hosts whose heartbeat is too
// old. Heartbeats are set and compared by the database's clock, so the hosts' own clocks need not
// agree on them. Queries that return an optional use nullopt for a failed statement, though
// recordingPlace also uses it for no match.
constexpr const char* lockKey = "hashtextextended('quenmarl player ' || $1, 0)";

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

bool setUpHost(pg_conn* connection, const std::string& host, const std::string& publicUrl,
               std::string& error) {
  // The steps run in order and stop at the first failure, whose text stays in error. The upsert
  // lets a restarted host take its old row again, and the DELETE clears games left from its
  // earlier run. LISTEN belongs to the session, so a new connection needs this whole setup again.
  return linkDo(connection,
                "INSERT INTO hosts(name, public_url, backend_pid, heartbeat) "
                "VALUES($1, $2, pg_backend_pid(), extract(epoch FROM now())::BIGINT) "
                "ON CONFLICT (name) DO UPDATE SET "
                "public_url = excluded.public_url, backend_pid = excluded.backend_pid, "
                "heartbeat = excluded.heartbeat",
                {{host}, {publicUrl}}, error) &&
         linkDo(connection, "DELETE FROM live_games WHERE host = $1", {{host}}, error) &&
         linkDo(connection, "LISTEN quenmarl_games", {}, error) &&
         linkDo(connection, "LISTEN quenmarl_scores", {}, error);
}

std::optional<bool> takePlayerLock(pg_conn* connection, const std::string& player) {
  // The try form returns at once instead of waiting for the holder. PostgreSQL stacks session
  // locks: a second take on the same connection also succeeds, and then needs a second unlock.
  const std::string sql = std::string("SELECT pg_try_advisory_lock(") + lockKey + ")";
  const LinkResult taken = linkRun(connection, sql.c_str(), {{player}});
  // No answer is kept apart from false, which means that another session holds the lock.
  if (taken.rows() != 1) return std::nullopt;
  return taken.text(0, 0) == "t";
}

void dropPlayerLock(pg_conn* connection, const std::string& player) {
  const std::string sql = std::string("SELECT pg_advisory_unlock(") + lockKey + ")";
  // Works just on the connection that took the lock, as another session cannot release it. The
  // result is ignored: if the connection is gone, so is the lock.
  linkRun(connection, sql.c_str(), {{player}});
}

std::string holderUrl(pg_conn* connection, const std::string& player) {
  const LinkResult holder = linkRun(connection,
                                    "SELECT h.public_url FROM live_games g JOIN hosts h ON "
                                    "h.name = g.host WHERE g.name = $1",
                                    {{player}});
  // Empty both when no host has the game and when the query failed. The host's heartbeat is not
  // checked here, unlike in liveGames.
  return holder.rows() == 1 ? holder.text(0, 0) : "";
}

bool putLiveGame(pg_conn* connection, const LiveGame& game) {
  std::string error;
  // On conflict the row moves to this host, whichever host had it before. Idle is stored as a
  // length, not a moment: with unixNow() at 1000 and idleSince at 940 the row gets 60, counted
  // back from the heartbeat set in the same statement.
  return linkDo(connection,
                "INSERT INTO live_games(name, host, character, level, zone, idle, watchers, "
                "started, address, heartbeat) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                "extract(epoch FROM now())::BIGINT) ON CONFLICT (name) DO UPDATE SET "
                "host = excluded.host, character = excluded.character, level = excluded.level, "
                "zone = excluded.zone, idle = excluded.idle, watchers = excluded.watchers, "
                "started = excluded.started, address = excluded.address, "
                "heartbeat = excluded.heartbeat",
                {{game.player},
                 {game.host},
                 {game.character},
                 {decimal(game.level)},
                 {game.zone},
                 {decimal(unixNow() - game.idleSince)},
                 {decimal(game.watchers)},
                 {decimal(game.started)},
                 {game.address}},
                error);
}

bool updateLiveGame(pg_conn* connection, const LiveGame& game) {
  std::string error;
  // The host in the WHERE keeps a late update from changing a row that another host has since
  // taken over. Matching no row still returns true, as linkDo checks the status and not the count.
  return linkDo(connection,
                "UPDATE live_games SET character = $3, level = $4, zone = $5, idle = $6, "
                "watchers = $7, heartbeat = extract(epoch FROM now())::BIGINT "
                "WHERE name = $1 AND host = $2",
                {{game.player},
                 {game.host},
                 {game.character},
                 {decimal(game.level)},
                 {game.zone},
                 {decimal(unixNow() - game.idleSince)},
                 {decimal(game.watchers)}},
                error);
}

bool removeLiveGame(pg_conn* connection, const std::string& host, const std::string& player) {
  std::string error;
  // Both conditions matter: a game that has moved to another host keeps its row. Deleting nothing
  // counts as success.
  return linkDo(connection, "DELETE FROM live_games WHERE host = $1 AND name = $2",
                {{host}, {player}}, error);
}

std::optional<std::pair<std::string, std::string>> recordingPlace(pg_conn* connection,
                                                                  const std::string& player,
                                                                  std::int64_t id) {
  // A recording still being made has no end time and is not found, just like a wrong id or another
  // player's name.
  const LinkResult found =
      linkRun(connection,
              "SELECT h.public_url, r.host FROM recordings r JOIN hosts h ON h.name = r.host "
              "WHERE r.id = $1 AND r.name = $2 AND r.ended IS NOT NULL",
              {{decimal(id)}, {player}});
  if (found.rows() != 1) return std::nullopt;
  return std::pair(found.text(0, 0), found.text(0, 1));
}

// The rows' idle times grow with their heartbeat, so the time since the
// last key stays what it was.
bool beatHost(pg_conn* connection, const std::string& host) {
  std::string error;
  // In an UPDATE the right-hand sides see the old row, so idle grows by exactly the time since the
  // last beat. With idle 5 and heartbeat 100, a beat at 130 stores 35 and 130, and heartbeat minus
  // idle is 95 before and after.
  return linkDo(connection,
                "UPDATE hosts SET heartbeat = extract(epoch FROM now())::BIGINT WHERE name = $1",
                {{host}}, error) &&
         linkDo(connection,
                "UPDATE live_games SET idle = idle + extract(epoch FROM now())::BIGINT - "
                "heartbeat, heartbeat = extract(epoch FROM now())::BIGINT WHERE host = $1",
                {{host}}, error);
}

std::optional<std::vector<LiveGame>> liveGames(pg_conn* connection) {
  // The staleness test uses the host's heartbeat, so all games of a silent host vanish together
  // while their rows stay. Heartbeat minus idle turns the stored length back into a moment: 130 -
  // 35 gives 95. The column order must match both the indexes read below and the field order of
  // LiveGame.
  const LinkResult found =
      linkRun(connection,
              "SELECT g.host, h.public_url, g.name, g.character, g.level, g.zone, "
              "g.heartbeat - g.idle, g.watchers, g.started, g.address FROM live_games g "
              "JOIN hosts h ON h.name = g.host "
              "WHERE h.heartbeat > extract(epoch FROM now())::BIGINT - $1 ORDER BY g.name",
              {{decimal(heartbeatSeconds * staleHeartbeats)}});
  if (!found.ok()) return std::nullopt;
  std::vector<LiveGame> games;
  for (int row = 0; row < found.rows(); ++row)
    games.push_back({found.text(row, 0), found.text(row, 1), found.text(row, 2), found.text(row, 3),
                     static_cast<int>(found.number(row, 4)), found.text(row, 5),
                     found.number(row, 6), static_cast<int>(found.number(row, 7)),
                     found.number(row, 8), found.text(row, 9)});
  return games;
}

// A save of the same second wins when it differs: two games of one player
// never end in the same second on two hosts, as the lock keeps them apart.
std::optional<bool> storeSave(pg_conn* connection, const std::string& player,
                              const SavedCharacter& save, const std::string& host) {
  // The WHERE of the upsert makes comparing and writing one atomic step, so two hosts storing at
  // once cannot put an older save over a newer one.
  const LinkResult stored =
      linkRun(connection,
              "INSERT INTO saves(name, bytes, saved, host) VALUES($1, $2, $3, $4) "
              "ON CONFLICT (name) DO UPDATE SET bytes = excluded.bytes, saved = excluded.saved, "
              "host = excluded.host WHERE excluded.saved > saves.saved OR "
              "(excluded.saved = saves.saved AND excluded.bytes <> saves.bytes)",
              {{player}, {save.body, true}, {decimal(save.savedAt)}, {host}});
  // A successful statement may change nothing. Against a stored time of 500, a save from 400, or
  // one from 500 with the same bytes, changes 0 rows and gives false.
  if (stored.ok()) return stored.changed() > 0;
  // With the connection lost the outcome is unknown, so the caller gets nullopt. Storing the same
  // save again does no harm, as identical bytes and time change nothing.
  if (!connection || PQstatus(connection) != CONNECTION_OK) return std::nullopt;
  // Refused while the database answers (no such account, say): told once,
  // not tried again, as it would be refused again; the save stays in the
  // player's folder.
  logEvent("save not stored", {{"name", player}, {"reason", stored.error()}});
  return false;
}

std::optional<std::optional<SavedCharacter>> storedSave(pg_conn* connection,
                                                        const std::string& player) {
  const LinkResult found =
      linkRun(connection, "SELECT bytes, saved FROM saves WHERE name = $1", {{player}});
  if (!found.ok()) return std::nullopt;
  // The outer optional tells whether the query worked, the inner one whether a save exists. A bare
  // nullopt here would report a failure instead of a player without a save.
  if (found.rows() == 0) return std::optional<SavedCharacter>();
  return SavedCharacter{found.bytes(0, 0), found.number(0, 1)};
}

std::optional<std::vector<std::pair<std::string, SavedCharacter>>> storedSaves(
    pg_conn* connection) {
  const LinkResult found =
      linkRun(connection, "SELECT name, bytes, saved FROM saves ORDER BY name");
  if (!found.ok()) return std::nullopt;
  std::vector<std::pair<std::string, SavedCharacter>> saves;
  for (int row = 0; row < found.rows(); ++row)
    saves.emplace_back(found.text(row, 0),
                       SavedCharacter{found.bytes(row, 1), found.number(row, 2)});
  return saves;
}

void notifyHosts(pg_conn* connection, const char* channel, const std::string& payload) {
  // The pg_notify function is used because a NOTIFY statement cannot take parameters. The result
  // is dropped, so a caller does not learn of a failed notification.
  linkRun(connection, "SELECT pg_notify($1, $2)", {{channel}, {payload}});
}

bool fetchNewerSave(pg_conn* connection, const std::string& player,
                    const std::filesystem::path& playerFolder) {
  const auto stored = storedSave(connection, player);
  if (!stored || !*stored) return false;
  const auto local = readSaveFile(playerFolder);
  // On equal times the local file stays. writeSaveFile gives the file the stored time, so a save
  // fetched once compares equal the next time and is not fetched again.
  if (local && local->savedAt >= (*stored)->savedAt) return false;
  std::string error;
  if (writeSaveFile(playerFolder, **stored, error)) return true;
  logEvent("save not fetched", {{"name", player}, {"reason", error}});
  return false;
}
