// How the scripted player chooses: what it reads off the screen, the keys it
// sends, and the errands of the zone, the town, the shops and the fights.
#include "bench/script_player.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "console/headless.h"

namespace {

// A BenchKey holds the same key twice: the bytes the game's console read gets, and the bytes a
// terminal sends. For a letter the two are equal.
BenchKey letterKey(char letter) { return {std::string(1, letter), std::string(1, letter)}; }
BenchKey escapeKey() { return {"\x1b", "\x1b"}; }
// Takes 1 to 4 only, the length of the letter table: 3 gives ESC O R for the terminal.
BenchKey functionKey(int number) {
  return {keyPress(extended::function(number)), std::string("\x1bO") + "PQRS"[number - 1]};
}

// Both tables follow the order of Direction (north, east, south, west), so east, 1, picks
// extended::right and the final C. Reordering the enum would break them, and the letters in
// stepKey too.
BenchKey arrowKey(Direction direction) {
  constexpr std::array<ExtendedKey, 4> keys = {extended::up, extended::right, extended::down,
                                               extended::left};
  constexpr std::string_view finals = "ACBD";
  return {keyPress(keys[static_cast<std::size_t>(direction)]),
          std::string("\x1bO") + finals[static_cast<std::size_t>(direction)]};
}

BenchKey stepKey(Direction direction, bool arrow) {
  constexpr std::string_view letters = "wdsa";
  return arrow ? arrowKey(direction) : letterKey(letters[static_cast<std::size_t>(direction)]);
}

// For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is erased.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string heading() {
  const std::string text = trimmed(rowText(1, 1, 40));
  // On a blank row the search gives npos, which substr would answer with an exception; the min
  // turns it into an empty heading.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

}  // namespace

// The tests run in order and the first match wins; the logo's prompt comes last because it is
// looked for on every row.
Shown shownScreen() {
  // The pet near the bottom row is drawn over the position bar, and in the
  // last cell it scrolls the whole screen up a row: one cell of the bar may be
  // gone, and the bar may stand a row higher.
  for (int row : {24, 23}) {
    const std::string status = rowText(row);
    if (status.find(" Pos:") != std::string::npos || status.find("xa,") != std::string::npos)
      return status.find("Current City") != std::string::npos ? Shown::town : Shown::zone;
  }
  if (rowText(1, 1, 14) == " Fight Screen:") return Shown::fight;
  if (rowText(6, 8, 10) == std::string(10, '\xDB') && trimmed(rowText(1)).empty())
    return Shown::banner;
  for (int row = 0; row < screenHeight; ++row)
    if (rowText(row).find("Press any key to continue") != std::string::npos) return Shown::logo;
  return Shown::other;
}

BenchKey ScriptPlayer::anyKey() {
  if (chance(15)) {
    ++summary_.escapes;
    return escapeKey();
  }
  return letterKey('x');
}

// Planned keys go out first, without a look at the screen, so a sequence from plan() runs
// unbroken. The screen decides only when the queue is empty, and whoever plans a sequence then
// returns next() to send its first key.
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
  // Fleeing is considered only while row 11 shows no round. The chance is not even drawn
  // otherwise, so the generator's course depends on the screens as well as on the seed.
  const bool roundShown =
      rowText(11, 1, 3) == "P: " || rowText(11).find("flee") != std::string::npos;
  if (!roundShown && chance(4)) return {letterKey('f'), Activity::fight};
  return {letterKey(chance(50) ? 'a' : 'A'), Activity::fight};
}

PlannedKey ScriptPlayer::onShopScreen(const std::string& title) {
  if (title == "Shop Screen: Armor Shop" || title == "Shop Screen: Weapon Shop") {
    ++summary_.shopVisits;
    // 0 to 4 buys, 5 to 7 sells, and 8 or 9 leaves by any key.
    const int choice = below(10);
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

// Closes the gap in x first, then in y, which grows southwards. On the target itself it would step
// north, so onTown tests for arrival before calling it.
PlannedKey ScriptPlayer::stepTowards(int x, int y, Activity activity) {
  if (game.posX != x) return step(game.posX < x ? east : west, activity);
  return step(game.posY < y ? south : north, activity);
}

void ScriptPlayer::planMenu(bool inTown) {
  ++summary_.menusOpened;
  // The draw is also the case number: a town reaches only cases 0 to 5, so an entry meant for the
  // zone alone must stay at 6 or above.
  const int menus = inTown ? 6 : 11;
  switch (below(menus)) {
    case 0: plan({letterKey('c'), anyKey()}, Activity::sheet); return;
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
      if (occupied.empty() || chance(30)) {
        plan({letterKey('i'), anyKey()}, Activity::menu);
      } else {
        const int slot =
            occupied[static_cast<std::size_t>(below(static_cast<int>(occupied.size())))];
        // Slot 2 is chosen with the letter c. The braced list is evaluated left to right, so the
        // random draws in it keep a fixed order.
        plan({letterKey('i'), letterKey(static_cast<char>('a' + slot)), letterKey('l'), anyKey()},
             Activity::menu);
      }
      return;
    }
    case 5: {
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
      // 0 closes the screen with any key, 1 to 3 open one of its first four entries, and 4 picks
      // entry 5, which is followed by a digit.
      const int choice = below(5);
      if (choice == 4)
        plan({functionKey(1), letterKey('5'), letterKey(static_cast<char>('0' + below(10)))},
             Activity::menu);
      else
        plan({functionKey(1), choice == 0 ? anyKey() : letterKey("1234"[below(4)])},
             Activity::menu);
      return;
    }
    case 7: plan({letterKey('n'), anyKey()}, Activity::network); return;
    case 8:
      plan({letterKey('z'), letterKey(static_cast<char>('0' + below(10))), anyKey()},
           Activity::network);
      return;
    case 9: plan({functionKey(4)}, Activity::menu); return;
    default:
      plan({letterKey('l'), letterKey(static_cast<char>('a' + below(10)))}, Activity::menu);
      return;
  }
}

PlannedKey ScriptPlayer::onZone() {
  if (townPlan_ != TownPlan::none) {
    // Back from a town: the errand that led there is done.
    townPlan_ = TownPlan::none;
    errand_ = Errand::none;
  }
  if (game.zoneId < 1 || game.zoneId > 14) {
    plan({letterKey('l'), letterKey(static_cast<char>('a' + below(10)))}, Activity::menu);
    return next();
  }
  // A crossing ends only when the zone has changed since the errand was chosen.
  if (errand_ == Errand::cross && game.zoneId != errandZone_) errand_ = Errand::none;
  if (errand_ == Errand::wander && wanderLeft_ <= 0) errand_ = Errand::none;
  if (errand_ == Errand::none) {
    // Out of 100: 45 cross, 20 town, 10 wander, 20 menu, 5 the F2 fight. If the town last headed
    // for is in this zone, the town's share falls to wandering. Menus and F2 leave the errand at
    // none, so the next call on the zone screen draws again.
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
      // One step in ten goes sideways: adding 1 or 3 modulo 4 turns north into east or west, never
      // into south. Without it a crossing would press the same direction for as long as the zone
      // stays the same.
      if (chance(10))
        return step(static_cast<Direction>((crossing_ + 1 + 2 * below(2)) % 4), Activity::zoneStep);
      return step(crossing_, Activity::zoneStep);
    }
    case Errand::town:
      for (int row = 0; row <= 22; ++row) {
        const std::size_t cell = game.zone.rows[static_cast<std::size_t>(row)].find('T');
        // The map's rows and cells are offset by 2 from player positions: a T at cell 10 of row 4
        // is the target (12, 6). Marking the zone at the first step keeps the next errand from
        // choosing this town again.
        if (cell != std::string::npos && cell <= 77) {
          lastTownZone_ = game.zoneId;
          return stepTowards(static_cast<int>(cell) + 2, row + 2, Activity::zoneStep);
        }
      }
      // No town on this map: the errand becomes a crossing in the direction of the last one, or
      // north if there was none.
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
  // The plan is drawn once per visit and stays set until onZone sees the zone screen again and
  // clears it.
  if (townPlan_ == TownPlan::none) {
    ++summary_.townVisits;
    const int choice = below(100);
    if (choice < 65) {
      townPlan_ = TownPlan::shop;
      std::vector<std::pair<int, int>> shops;
      for (int row = 0; row <= 15; ++row)
        for (int cell = 0; cell < 32; ++cell) {
          const char tile =
              game.town.rows[static_cast<std::size_t>(row)].size() > static_cast<std::size_t>(cell)
                  ? game.town.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(cell)]
                  : ' ';
          // Town cells are offset by 26 and 5: an A at cell 4 of row 2 stands at (30, 7).
          if (tile == 'A' || tile == 'W') shops.emplace_back(cell + 26, row + 5);
        }
      if (shops.empty()) {
        townPlan_ = TownPlan::leave;
      } else {
        std::tie(shopX_, shopY_) =
            shops[static_cast<std::size_t>(below(static_cast<int>(shops.size())))];
      }
    } else if (choice < 90) {
      // The plan is set to leave before the menu opens, so once the menu's keys are spent the
      // player walks out.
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
      // The shop's own screens are answered by onShopScreen. Seeing the town again while standing
      // on the shop's position means the visit is over.
      if (game.posX == shopX_ && game.posY == shopY_) {
        townPlan_ = TownPlan::leave;
        return onTown();
      }
      return stepTowards(shopX_, shopY_, Activity::townStep);
    case TownPlan::wander:
      // The step that brings the count to 0 is still taken, so a count of 3 gives three steps
      // before leaving.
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
