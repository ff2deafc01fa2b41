// The scripted player: a seeded generator picks errands (cross into the next
// zone, visit the town and a shop, open a menu, pick a fight) and the keys that
// carry them out, looking at the screen and the game state before each key.
// The keys it chose are recorded, so every other run replays the same game.
#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <set>
#include <string_view>

#include "app/app.h"
#include "bench/bench.h"
#include "console/headless.h"

namespace {

// Drives whole games from inside the console's key reads: runGame asks the installed backend for
// bytes, and that request is where the effect of the previous key is settled and the next key
// supplied. RecordingBackend gets its keys from ScriptPlayer, which reads the screen and the
// global game state, and pairs each key with a KeyRecord; ReplayBackend feeds a stored list and
// keeps only times. A run is stopped by an exception thrown out of the backend: ScriptFinished
// when the keys are used up, ProgramEnded when the game ends itself. Both drivers reset the game
// and the console and install their backend before calling runGame.
struct ScriptFinished {};

BenchKey letterKey(char letter) { return {std::string(1, letter), std::string(1, letter)}; }
BenchKey escapeKey() { return {"\x1b", "\x1b"}; }
// Valid for 1 to 4 only, since "PQRS" holds one final letter for each. F3 gives the console bytes
// 0 and 61 and the terminal bytes Esc, 'O', 'R'. The braces build a two-byte string, so the
// leading zero byte is kept.
BenchKey functionKey(int number) {
  return {std::string{'\0', static_cast<char>(58 + number)},
          std::string("\x1bO") + "PQRS"[number - 1]};
}

// The order is clockwise and is used as an index into the key tables below; onZone also relies on
// it to turn a direction sideways by adding 1 or 3.
enum Direction { north, east, south, west };

BenchKey arrowKey(Direction direction) {
  // Both tables follow the Direction order, so east takes code 77 and final 'C', while south takes
  // 80 and 'B'.
  constexpr std::array<int, 4> codes = {72, 77, 80, 75};
  constexpr std::string_view finals = "ACBD";
  return {std::string{'\xE0', static_cast<char>(codes[direction])},
          std::string("\x1bO") + finals[static_cast<std::size_t>(direction)]};
}

BenchKey stepKey(Direction direction, bool arrow) {
  constexpr std::string_view letters = "wdsa";
  return arrow ? arrowKey(direction) : letterKey(letters[static_cast<std::size_t>(direction)]);
}

std::string trimmed(std::string text) {
  // On an all-blank text the search returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

enum class Shown { logo, zone, town, banner, fight, other };

// Recognises a screen by its text alone. The tests run from the position bar to the logo and the
// first match wins; what matches none of them is left to next(), which goes by the heading.
Shown shownScreen() {
  // The pet near the bottom row is drawn over the position bar, and in the
  // last cell it scrolls the whole screen up a row: one cell of the bar may be
  // gone, and the bar may stand a row higher.
  for (int row : {24, 23}) {
    const std::string status = rowText(row);
    // The two fragments share no character, so one overwritten cell can spoil only one of them and
    // the other still identifies the bar.
    if (status.find(" Pos:") != std::string::npos || status.find("xa,") != std::string::npos)
      return status.find("Current City") != std::string::npos ? Shown::town : Shown::zone;
  }
  if (rowText(1, 1, 14) == " Fight Screen:") return Shown::fight;
  // The block characters alone do not decide it: row 1 must be empty as well.
  if (rowText(6, 8, 10) == std::string(10, '\xDB') && trimmed(rowText(1)).empty())
    return Shown::banner;
  for (int row = 0; row < screenHeight; ++row)
    if (rowText(row).find("Press any key to continue") != std::string::npos) return Shown::logo;
  return Shown::other;
}

std::string heading() {
  const std::string text = trimmed(rowText(1, 1, 40));
  // For a blank row the search gives npos; taking the smaller of that and the size makes substr
  // return an empty title instead of throwing.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

struct PlannedKey {
  BenchKey key;
  Activity activity;
};

class ScriptPlayer {
 public:
  // A 32-bit seed cannot clear the upper half of the constant, so the state starts nonzero. From
  // zero, the shifts and xors in below() would give zero for ever.
  explicit ScriptPlayer(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}

  PlannedKey next();
  ScriptSummary& summary() { return summary_; }

 private:
  // Errands that last over many keys. Menus and picked fights are not listed because onZone queues
  // their keys at once.
  enum class Errand { none, cross, town, wander };
  enum class TownPlan { none, shop, menu, wander, leave };

  // One xorshift step, then a remainder: the result is 0 to n - 1, and n must be above zero. Each
  // call moves the state on, so adding, dropping or reordering a draw changes the rest of the
  // script for the same seed.
  int below(int n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>(state_ % static_cast<std::uint64_t>(n));
  }
  bool chance(int percent) { return below(100) < percent; }
  // The key that closes a screen waiting for any key: now and then Esc.
  BenchKey anyKey() {
    if (chance(15)) {
      ++summary_.escapes;
      return escapeKey();
    }
    return letterKey('x');
  }
  // Queued keys go out one per read without another look at the screen, so a plan must fit the
  // screens its own keys open. The braced list is evaluated left to right, which fixes the order
  // of the random draws inside it.
  void plan(std::initializer_list<BenchKey> keys, Activity activity) {
    for (const BenchKey& key : keys) queue_.push_back({key, activity});
  }

  PlannedKey onZone();
  PlannedKey onTown();
  PlannedKey onShopScreen(const std::string& title);
  PlannedKey onFight();
  PlannedKey stepTowards(int x, int y, Activity activity);
  PlannedKey step(Direction direction, Activity activity);
  void planMenu(bool inTown);

  std::uint64_t state_;
  std::deque<PlannedKey> queue_;
  Errand errand_ = Errand::none;
  Direction crossing_ = north;
  // Zone in which the current errand was chosen; a different game.zoneId tells onZone that a
  // crossing is done.
  int errandZone_ = 0;
  // Shared by wandering in a zone and in a town. Coming back from a town clears the errand, so a
  // count left from the town is not used in the zone.
  int wanderLeft_ = 0;
  // Last zone in which a town tile was headed for; onZone does not pick the town errand there
  // again until another zone's town has been headed for.
  int lastTownZone_ = 0;
  TownPlan townPlan_ = TownPlan::none;
  int shopX_ = 0;
  int shopY_ = 0;
  ScriptSummary summary_;
};

// The queue comes first, so a plan runs to its end before the screen is consulted. onZone and
// onTown call back into here right after queueing, which returns the first key of the new plan.
PlannedKey ScriptPlayer::next() {
  if (!queue_.empty()) {
    PlannedKey key = queue_.front();
    queue_.pop_front();
    return key;
  }
  switch (shownScreen()) {
    case Shown::logo: return {letterKey('x'), Activity::menu};
    case Shown::zone: return onZone();
    case Shown::town: return onTown();
    case Shown::banner: return {letterKey('x'), Activity::fight};
    case Shown::fight: return onFight();
    case Shown::other: break;
  }
  const std::string title = heading();
  if (title.starts_with("Shop Screen")) return onShopScreen(title);
  if (title == "Map Loading Screen:")
    return {letterKey(static_cast<char>('a' + below(10))), Activity::menu};
  // A screen the script did not plan for: a key that quits nothing.
  return {letterKey('x'), Activity::menu};
}

PlannedKey ScriptPlayer::onFight() {
  const bool roundShown =
      rowText(11, 1, 3) == "P: " || rowText(11).find("flee") != std::string::npos;
  // Fleeing is tried only while no round result is on row 11, with a 4 in 100 chance per key;
  // otherwise either case of the attack letter is sent.
  if (!roundShown && chance(4)) return {letterKey('f'), Activity::fight};
  return {letterKey(chance(50) ? 'a' : 'A'), Activity::fight};
}

PlannedKey ScriptPlayer::onShopScreen(const std::string& title) {
  if (title == "Shop Screen: Armor Shop" || title == "Shop Screen: Weapon Shop") {
    ++summary_.shopVisits;
    const int choice = below(10);
    // Out of ten draws, 0 to 4 open buying, 5 to 7 open selling, and 8 or 9 send a closing key.
    return {choice < 5 ? letterKey('b') : choice < 8 ? letterKey('s') : anyKey(), Activity::shop};
  }
  if (title == "Shop Screen: Buy")
    return {chance(75) ? letterKey(static_cast<char>('1' + below(5))) : anyKey(), Activity::shop};
  if (title == "Shop Screen:") return {letterKey(chance(50) ? 'a' : 'w'), Activity::shop};
  // The confirmation and the sale: the player keeps what is worn.
  return {chance(80) ? letterKey('n') : anyKey(), Activity::shop};
}

PlannedKey ScriptPlayer::step(Direction direction, Activity activity) {
  ++summary_.steps;
  return {stepKey(direction, chance(50)), activity};
}

// Closes the column gap first, then the row gap: from (10, 8) to (12, 6) it goes east twice, then
// north twice. On the target itself it would step north, so onTown tests for arrival before
// calling.
PlannedKey ScriptPlayer::stepTowards(int x, int y, Activity activity) {
  if (game.posX != x) return step(game.posX < x ? east : west, activity);
  return step(game.posY < y ? south : north, activity);
}

void ScriptPlayer::planMenu(bool inTown) {
  ++summary_.menusOpened;
  // Cases 0 to 5 are open to both places; 6 to 10 are drawn only in a zone, with 10 handled by the
  // default.
  const int menus = inTown ? 6 : 11;
  switch (below(menus)) {
    case 0: plan({letterKey('c'), anyKey()}, Activity::menu); return;
    case 1: plan({letterKey('?'), anyKey()}, Activity::menu); return;
    case 2: plan({letterKey('u'), letterKey("hmx"[below(3)])}, Activity::menu); return;
    case 3:
      if (chance(50))
        plan({letterKey('e'), letterKey('l'), letterKey(chance(50) ? 'a' : 'w'), anyKey()},
             Activity::menu);
      else
        plan({letterKey('e'), anyKey()}, Activity::menu);
      return;
    case 4: {
      std::vector<int> occupied;
      for (int slot = 0; slot < inventorySlots; ++slot)
        if (game.inventory[static_cast<std::size_t>(slot)] != 0) occupied.push_back(slot);
      // The empty test must stay first: it keeps below() from being called with zero, which would
      // divide by zero.
      if (occupied.empty() || chance(30)) {
        plan({letterKey('i'), anyKey()}, Activity::menu);
      } else {
        const int slot =
            occupied[static_cast<std::size_t>(below(static_cast<int>(occupied.size())))];
        // Slots map to letters from 'a', so slot 2 is sent as 'c'.
        plan({letterKey('i'), letterKey(static_cast<char>('a' + slot)), letterKey('l'), anyKey()},
             Activity::menu);
      }
      return;
    }
    case 5: {
      // Drawn before the path, so a shop letter is used up even when the third path does not need
      // it.
      const BenchKey shop = letterKey(chance(50) ? 'a' : 'w');
      const int path = below(3);
      if (path == 0)
        plan({functionKey(3), shop, letterKey('b'), letterKey(static_cast<char>('1' + below(5))),
              letterKey('n')},
             Activity::shop);
      else if (path == 1)
        plan({functionKey(3), shop, letterKey('s'), letterKey('n')}, Activity::shop);
      else
        plan({functionKey(3), anyKey()}, Activity::shop);
      return;
    }
    case 6: {
      const int choice = below(5);
      if (choice == 4)
        plan({functionKey(1), letterKey('5'), letterKey(static_cast<char>('0' + below(10)))},
             Activity::menu);
      else
        plan({functionKey(1), choice == 0 ? anyKey() : letterKey("1234"[below(4)])},
             Activity::menu);
      return;
    }
    case 7: plan({letterKey('n'), anyKey()}, Activity::menu); return;
    case 8:
      plan({letterKey('z'), letterKey(static_cast<char>('0' + below(10))), anyKey()},
           Activity::menu);
      return;
    case 9: plan({functionKey(4)}, Activity::menu); return;
    default:
      plan({letterKey('l'), letterKey(static_cast<char>('a' + below(10)))}, Activity::menu);
      return;
  }
}

PlannedKey ScriptPlayer::onZone() {
  // onTown always leaves a plan other than none, so a set plan seen in a zone means a town was
  // visited in between.
  if (townPlan_ != TownPlan::none) {
    // Back from a town: the errand that led there is done.
    townPlan_ = TownPlan::none;
    errand_ = Errand::none;
  }
  // Outside zones 1 to 14 no errand is started or advanced; the map loading keys are sent, with a
  // letter from 'a' to 'j'.
  if (game.zoneId < 1 || game.zoneId > 14) {
    plan({letterKey('l'), letterKey(static_cast<char>('a' + below(10)))}, Activity::menu);
    return next();
  }
  if (errand_ == Errand::cross && game.zoneId != errandZone_) errand_ = Errand::none;
  if (errand_ == Errand::wander && wanderLeft_ <= 0) errand_ = Errand::none;
  if (errand_ == Errand::none) {
    // Shares out of 100: 45 cross, 20 town, 10 wander, 20 menu, 5 fight. Where the town is ruled
    // out by lastTownZone_, its 20 fall through to wandering, making that 30.
    const int choice = below(100);
    errandZone_ = game.zoneId;
    if (choice < 45) {
      errand_ = Errand::cross;
      crossing_ = static_cast<Direction>(below(4));
    } else if (choice < 65 && lastTownZone_ != game.zoneId) {
      errand_ = Errand::town;
    } else if (choice < 75) {
      errand_ = Errand::wander;
      wanderLeft_ = 5 + below(20);
    } else if (choice < 95) {
      planMenu(false);
      return next();
    } else {
      ++summary_.menusOpened;
      plan({functionKey(2)}, Activity::fight);
      return next();
    }
  }
  switch (errand_) {
    case Errand::cross: {
      // One step in ten goes sideways: adding 1 or 3 modulo 4 gives a perpendicular direction, so
      // north (0) becomes east (1) or west (3).
      if (chance(10))
        return step(static_cast<Direction>((crossing_ + 1 + 2 * below(2)) % 4), Activity::zoneStep);
      return step(crossing_, Activity::zoneStep);
    }
    case Errand::town:
      // The first 'T' found from the top is the goal. Map cells are offset from player positions
      // by two both ways: cell 10 of row 4 is position (12, 6).
      for (int row = 0; row <= 22; ++row) {
        const std::size_t cell = game.zone.rows[static_cast<std::size_t>(row)].find('T');
        if (cell != std::string::npos && cell <= 77) {
          lastTownZone_ = game.zoneId;
          return stepTowards(static_cast<int>(cell) + 2, row + 2, Activity::zoneStep);
        }
      }
      // No usable town tile in this zone: the errand turns into a crossing in the last direction
      // used. The second call cannot come back here, because errandZone_ still equals the current
      // zone.
      errand_ = Errand::cross;
      return onZone();
    case Errand::wander:
      --wanderLeft_;
      return step(static_cast<Direction>(below(4)), Activity::zoneStep);
    case Errand::none: break;
  }
  return step(north, Activity::zoneStep);
}

PlannedKey ScriptPlayer::onTown() {
  // Runs once per visit, since each branch sets a plan that stays until onZone clears it.
  if (townPlan_ == TownPlan::none) {
    ++summary_.townVisits;
    const int choice = below(100);
    if (choice < 65) {
      townPlan_ = TownPlan::shop;
      std::vector<std::pair<int, int>> shops;
      // Rows may be shorter than 32 cells; the missing ones count as blanks. Cell 4 of row 3
      // stands at position (30, 8), the town map being offset by 26 and 5.
      for (int row = 0; row <= 15; ++row)
        for (int cell = 0; cell < 32; ++cell) {
          const char tile =
              game.town.rows[static_cast<std::size_t>(row)].size() > static_cast<std::size_t>(cell)
                  ? game.town.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(cell)]
                  : ' ';
          if (tile == 'A' || tile == 'W') shops.emplace_back(cell + 26, row + 5);
        }
      if (shops.empty()) {
        townPlan_ = TownPlan::leave;
      } else {
        std::tie(shopX_, shopY_) =
            shops[static_cast<std::size_t>(below(static_cast<int>(shops.size())))];
      }
    } else if (choice < 90) {
      // Set before the menu is queued, so that once its keys are spent the next choice made in the
      // town is to leave.
      townPlan_ = TownPlan::leave;
      planMenu(true);
      return next();
    } else {
      townPlan_ = TownPlan::wander;
      wanderLeft_ = 3 + below(10);
    }
  }
  switch (townPlan_) {
    case TownPlan::shop:
      // On the shop's tile the plan becomes leaving, and the second call goes straight to the
      // leaving keys instead of starting a new visit.
      if (game.posX == shopX_ && game.posY == shopY_) {
        townPlan_ = TownPlan::leave;
        return onTown();
      }
      return stepTowards(shopX_, shopY_, Activity::townStep);
    case TownPlan::wander:
      // The step is still taken when the count reaches zero, so a count of 3 gives three steps and
      // the next key leaves.
      if (--wanderLeft_ <= 0) townPlan_ = TownPlan::leave;
      return step(static_cast<Direction>(below(4)), Activity::townStep);
    default: break;
  }
  if (chance(10)) {
    ++summary_.escapes;
    return {escapeKey(), Activity::townLeaving};
  }
  return {letterKey(chance(50) ? 'q' : 'Q'), Activity::townLeaving};
}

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

  void present(const CellGrid& cells, int, int, bool) override {
    // Presents before the first key belong to start-up and are charged to no key, but the grid is
    // kept so the first key's changes are counted from the right picture.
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

  // Settles the previous key's record, then picks and stores the next one. At this point the
  // screen shows the full effect of the previous key, which is why its activity can be corrected
  // only now.
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override {
    const CellGrid& cells = consoleState().cells;
    const Shown shown = shownScreen();
    if (!run_.records.empty()) {
      KeyRecord& record = run_.records.back();
      // The net change between two reads: a cell that changed and changed back is not counted
      // here, though changedInPresents counts it both times.
      record.changedCells = differingCells(lastRead_, cells);
      const bool zoneStep =
          record.activity == Activity::zoneStep || record.activity == Activity::zoneCrossing;
      // Must run before noteProgress, which overwrites lastZone_ and reads the corrected activity.
      if (zoneStep)
        record.activity = game.zoneId != lastZone_ ? Activity::zoneCrossing : Activity::zoneStep;
      // The banner wins over a crossing, so a step that does both is filed as an encounter;
      // noteProgress still counts its crossing.
      if (shown == Shown::banner && zoneStep) record.activity = Activity::encounter;
    }
    noteProgress(shown);
    // Tested after the previous record is settled, so the last key is measured too: with a
    // keyCount of 100, the 101st read throws.
    if (static_cast<int>(run_.keys.size()) == keyCount_) throw ScriptFinished{};
    const PlannedKey planned = player_.next();
    KeyRecord record;
    record.activity = planned.activity;
    record.gridHash = gridHash(cells);
    // Record and key are pushed together, which keeps records[i] describing keys[i].
    run_.records.push_back(record);
    run_.keys.push_back(planned.key);
    for (char byte : planned.key.console) bytes.push_back(static_cast<std::uint8_t>(byte));
    lastRead_ = cells;
  }

  // Pauses take no time here, so a recording is not slowed by the game's own delays.
  void sleepMilliseconds(int) override {}
  void setTitle(const char*) override {}
  [[noreturn]] void end(int exitCode) override { throw ProgramEnded{exitCode}; }

  // The level is read from the global game, so this has to be called before another run resets it.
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
    // A zone change counts only after a step; one caused by a menu key, such as on the map loading
    // screen, does not.
    if (game.zoneId != lastZone_ && !run_.records.empty() &&
        (run_.records.back().activity == Activity::zoneCrossing ||
         run_.records.back().activity == Activity::encounter))
      ++crossings_;
    lastZone_ = game.zoneId;
    zones_.insert(game.zoneId);
    // Counted on the change to the banner, so several keys read on the same banner make one fight.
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
  int lastZone_ = 0;
  std::set<int> zones_;
  int crossings_ = 0;
  int fights_ = 0;
  int wins_ = 0;
  std::int32_t lastGold_ = 0;
  Shown lastShown_ = Shown::other;
};

// Hands over the recorded keys and notes the time each took.
class ReplayBackend : public ConsoleBackend {
 public:
  // Keeps a reference, so the key list must outlive the backend.
  explicit ReplayBackend(const std::vector<BenchKey>& keys) : keys_(keys) {}

  void present(const CellGrid&, int, int, bool) override {}
  void readKeyBytes(std::deque<std::uint8_t>& bytes) override {
    // The clock is read first here and last before returning, so the bookkeeping in between is
    // charged to no key. The first read has no earlier key and only ends start-up; N keys
    // therefore give N times if the game runs to the end of the list.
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
    case Activity::menu: return "other screens";
    case Activity::count: break;
  }
  return "?";
}

RecordedRun recordScript(std::uint32_t gameSeed, std::uint32_t scriptSeed, int keyCount) {
  RecordedRun run;
  // The game and the console are globals, so what an earlier run left behind must be cleared
  // before start-up.
  game = GameState{};
  resetConsole();
  RecordingBackend backend(scriptSeed, keyCount, run);
  installBackend(&backend);
  try {
    // The backend fills `run` as the game goes, so the keys and records gathered so far survive
    // when an exception ends the game.
    runGame(gameSeed);
  } catch (const ScriptFinished&) {
  } catch (const ProgramEnded&) {
    run.died = true;
  }
  run.summary = backend.summary();
  // The backend is a local object, so it is uninstalled before it goes out of scope; otherwise the
  // console would keep a dangling pointer.
  installBackend(nullptr);
  return run;
}

// Needs the game seed of the recording: the keys are handed out blindly, and with another seed
// they would meet different screens.
std::vector<std::uint64_t> timeHeadlessReplay(const std::vector<BenchKey>& keys,
                                              std::uint32_t gameSeed) {
  game = GameState{};
  resetConsole();
  ReplayBackend backend(keys);
  installBackend(&backend);
  try {
    runGame(gameSeed);
  } catch (const ScriptFinished&) {
  } catch (const ProgramEnded&) {
  }
  installBackend(nullptr);
  // nanos() returns a reference to a member, so without the move the whole list would be copied.
  return std::move(backend.nanos());
}
