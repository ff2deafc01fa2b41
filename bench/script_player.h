// The scripted player: a seeded generator picks errands (cross into the next
// zone, visit the town and a shop, open a menu, pick a fight) and the keys that
// carry them out, looking at the screen and the game state before each key.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "bench/bench.h"

enum class Shown { logo, zone, town, banner, fight, other };

// Which screen the console grid shows.
Shown shownScreen();

struct PlannedKey {
  BenchKey key;
  Activity activity;
};

enum Direction { north, east, south, west };

class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}

  PlannedKey next();
  ScriptSummary& summary() { return summary_; }

 private:
  enum class Errand { none, cross, town, wander };
  enum class TownPlan { none, shop, menu, wander, leave };

  int below(int n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>(state_ % static_cast<std::uint64_t>(n));
  }
  bool chance(int percent) { return below(100) < percent; }
  // The key that closes a screen waiting for any key: now and then Esc.
  BenchKey anyKey();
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
  int errandZone_ = 0;
  int wanderLeft_ = 0;
  int lastTownZone_ = 0;
  TownPlan townPlan_ = TownPlan::none;
  int shopX_ = 0;
  int shopY_ = 0;
  ScriptSummary summary_;
};
