// The recorded run and its headless replay: the scripted player picks each key
// as the game asks for it, and the keys it chose are recorded, so every other
// run replays the same game.
#include <chrono>
#include <set>

#include "app/app.h"
#include "bench/bench.h"
#include "bench/script_player.h"
#include "console/headless.h"

namespace {

// Thrown out of readKeyBytes once the keys are used up, which unwinds runGame from inside its wait
// for a key. Both backends raise it at the read after the last key, when that key's effects are
// complete.
struct ScriptFinished {};

std::uint32_t differingCells(const CellGrid& a, const CellGrid& b) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] == b[i] ? 0 : 1;
  return count;
}

// Picks each key as the game asks for it and notes what the grid did.
class RecordingBackend : public ConsoleBackend {
 public:
  RecordingBackend(std::uint32_t scriptSeed, int keyCount, RecordedRun& run)
      : player_(scriptSeed), keyCount_(keyCount), run_(run) {}

  // Charges each present after a key to that key's record. A cell changed by one present and
  // restored by the next counts 2 in changedInPresents but 0 in changedCells, which compares only
  // the grids at two reads. Presents before the first key have no record and just set the grid to
  // compare with.
  void present(const CellGrid& cells, int, int, bool) override {
    if (run_.keys.empty()) {
      lastPresented_ = cells;
      return;
    }
    KeyRecord& record = run_.records.back();
    ++record.presents;
    record.changedInPresents += differingCells(lastPresented_, cells);
    record.naiveBytes += naiveRepaintBytes(cells);
    lastPresented_ = cells;
  }

  // Each read closes the previous key's record before it opens the next. With keyCount 3, the
  // fourth read completes the third record and then throws.
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override {
    const CellGrid& cells = consoleState().cells;
    const Shown shown = shownScreen();
    if (!run_.records.empty()) {
      KeyRecord& record = run_.records.back();
      record.changedCells = differingCells(lastRead_, cells);
      record.floorBytes = floorBytes(lastRead_, cells, floor_);
      const bool zoneStep =
          record.activity == Activity::zoneStep || record.activity == Activity::zoneCrossing;
      // The script plans a zone step without knowing where it leads, so the outcome is sorted out
      // here. lastZone_ must still hold the zone of the previous read, so this has to come before
      // noteProgress.
      if (zoneStep)
        record.activity = game.zoneId != lastZone_ ? Activity::zoneCrossing : Activity::zoneStep;
      if (shown == Shown::banner && zoneStep) record.activity = Activity::encounter;
    }
    noteProgress(shown);
    if (static_cast<int>(run_.keys.size()) == keyCount_) throw ScriptFinished{};
    const PlannedKey planned = player_.next();
    KeyRecord record;
    record.activity = planned.activity;
    // This is the screen the key answers, not the one it causes: the terminal run compares the
    // hash before it sends the same key.
    record.gridHash = gridHash(cells);
    run_.records.push_back(record);
    run_.keys.push_back(planned.key);
    for (char byte : planned.key.console) bytes.push_back(static_cast<std::uint8_t>(byte));
    lastRead_ = cells;
  }

  void sleepMilliseconds(int) override {}
  void setTitle(const char*) override {}
  [[noreturn]] void end(int exitCode) override { throw ProgramEnded{exitCode}; }

  ScriptSummary summary() {
    ScriptSummary summary = player_.summary();
    summary.zonesVisited = static_cast<int>(zones_.size());
    summary.crossings = crossings_;
    summary.fights = fights_;
    summary.fightsWon = wins_;
    summary.levelReached = game.level;
    return summary;
  }

 private:
  void noteProgress(Shown shown) {
    // Only a zone change made by a step counts, not one made by loading a map from a menu. A
    // crossing that ran into a banner has been relabelled encounter by now, so that is accepted
    // too.
    if (game.zoneId != lastZone_ && !run_.records.empty() &&
        (run_.records.back().activity == Activity::zoneCrossing ||
         run_.records.back().activity == Activity::encounter))
      ++crossings_;
    lastZone_ = game.zoneId;
    zones_.insert(game.zoneId);
    // A banner still up at the next read is the same fight, so only its appearance counts.
    if (shown == Shown::banner && lastShown_ != Shown::banner) ++fights_;
    // Only a won fight brings gold: the script buys and sells nothing.
    if (game.gold > lastGold_ && lastShown_ == Shown::fight) ++wins_;
    lastGold_ = game.gold;
    lastShown_ = shown;
  }

  ScriptPlayer player_;
  int keyCount_;
  RecordedRun& run_;
  CellGrid lastPresented_{};
  CellGrid lastRead_{};
  FloorState floor_;
  int lastZone_ = 0;
  std::set<int> zones_;
  int crossings_ = 0;
  int fights_ = 0;
  int wins_ = 0;
  std::int32_t lastGold_ = 0;
  // Not fight, so gold already held at the first read is not taken for a win.
  Shown lastShown_ = Shown::other;
};

// Hands over the recorded keys and notes the time each took.
class ReplayBackend : public ConsoleBackend {
 public:
  explicit ReplayBackend(const std::vector<BenchKey>& keys) : keys_(keys) {}

  void present(const CellGrid&, int, int, bool) override {}
  // The clock is read first on entry and last on exit, which keeps the copying of bytes out of the
  // figures. The first read has no key to time; N keys give N times, the last taken just before
  // the throw.
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override {
    const auto now = std::chrono::steady_clock::now();
    if (next_ > 0)
      nanos_.push_back(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - handedOver_).count()));
    if (next_ == keys_.size()) throw ScriptFinished{};
    for (char byte : keys_[next_].console) bytes.push_back(static_cast<std::uint8_t>(byte));
    ++next_;
    handedOver_ = std::chrono::steady_clock::now();
  }
  void sleepMilliseconds(int) override {}
  void setTitle(const char*) override {}
  [[noreturn]] void end(int exitCode) override { throw ProgramEnded{exitCode}; }

  std::vector<std::uint64_t>& nanos() { return nanos_; }

 private:
  const std::vector<BenchKey>& keys_;
  std::size_t next_ = 0;
  std::chrono::steady_clock::time_point handedOver_;
  std::vector<std::uint64_t> nanos_;
};

}  // namespace

const char* activityName(Activity activity) {
  switch (activity) {
    case Activity::zoneStep: return "zone: step";
    case Activity::zoneCrossing: return "zone: edge crossing";
    case Activity::townStep: return "town: step";
    case Activity::townLeaving: return "town: leaving";
    case Activity::encounter: return "step into a fight";
    case Activity::fight: return "fight: banner and rounds";
    case Activity::shop: return "shops";
    case Activity::sheet: return "character sheet";
    case Activity::network: return "network view";
    case Activity::menu: return "other screens";
    case Activity::count: break;
  }
  return "?";
}

RecordedRun recordScript(std::uint32_t gameSeed, std::uint32_t scriptSeed, int keyCount) {
  RecordedRun run;
  resetGameState();
  resetConsole();
  RecordingBackend backend(scriptSeed, keyCount, run);
  installBackend(&backend);
  try {
    runGame(gameSeed);
  } catch (const ScriptFinished&) {
  } catch (const ProgramEnded&) {
    // The game ended through end() before the read that would have stopped it, so the last
    // record's changedCells and floorBytes were never filled in.
    run.died = true;
  }
  run.summary = backend.summary();
  installBackend(nullptr);
  return run;
}

std::vector<std::uint64_t> timeHeadlessReplay(const std::vector<BenchKey>& keys,
                                              std::uint32_t gameSeed) {
  resetGameState();
  resetConsole();
  ReplayBackend backend(keys);
  installBackend(&backend);
  try {
    runGame(gameSeed);
  } catch (const ScriptFinished&) {
  } catch (const ProgramEnded&) {
  }
  installBackend(nullptr);
  return std::move(backend.nanos());
}
