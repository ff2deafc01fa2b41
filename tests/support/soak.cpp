/*
 * Plays a whole game under a key-read hook that tests the global `game` state and the stack depth.
 * runCheckedGame installs the hook, starts the game and runs screens until one returns Quit. A
 * broken rule goes through fail(), which either aborts on the spot or throws CheckFailed, and the
 * catch in runCheckedGame turns that into a Fault result.
 */
#include "support/soak.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "items/items.h"

namespace {

// 0, or an index whose catalogue kind is `kind`.
bool holdsNothingOr(std::int32_t index, int kind) {
  // The index is tested before itemDef looks it up; 0 stands for an empty place.
  return index == 0 || (isItemIndex(index) && itemDef(index).typ == kind);
}

struct CheckFailed {
  std::string what;
};

struct KeyReadChecks {
  HeadlessBackend* backend;
  bool abortOnFault;
  bool characterReady = false;
};

void fail(const KeyReadChecks& checks, const std::string& what) {
  std::string message = what + " at key read " + std::to_string(checks.backend->keysRead());
  if (!checks.abortOnFault) throw CheckFailed{message};
  std::fprintf(stderr, "game check failed: %s\n%s", message.c_str(), screenDump().c_str());
  std::abort();
}

void checkAtKeyRead(void* context) {
  const auto& checks = *static_cast<KeyReadChecks*>(context);
  // Until startUp returns there may be no level yet, so only the items are checked.
  std::string fault = checks.characterReady ? characterFault() : itemFault();
  if (!fault.empty()) fail(checks, fault);
  if (checks.backend->deepestKeyRead() >= maxKeyReadDepth)
    fail(checks, "call depth " + std::to_string(checks.backend->deepestKeyRead()) + " bytes");
}

}  // namespace

std::string itemFault() {
  if (!holdsNothingOr(game.armorItem, itemArmor))
    return "armorItem " + std::to_string(game.armorItem);
  if (!holdsNothingOr(game.weaponItem, itemWeapon))
    return "weaponItem " + std::to_string(game.weaponItem);
  for (std::size_t slot = 0; slot < game.inventory.size(); ++slot)
    if (!isItemIndex(game.inventory[slot]))
      return "inventory slot " + std::to_string(slot) + " holds " +
             std::to_string(game.inventory[slot]);
  return {};
}

std::string characterFault() {
  std::string fault = itemFault();
  if (fault.empty() && game.level < 1) fault = "level " + std::to_string(game.level);
  return fault;
}

CheckedGame runCheckedGame(HeadlessBackend& backend, std::uint32_t seed, bool abortOnFault) {
  KeyReadChecks checks{&backend, abortOnFault};
  backend.onKeyRead = checkAtKeyRead;
  backend.onKeyReadContext = &checks;
  CheckedGame result;
  try {
    RunResult run = runGameCode([&] {
      startUp(seed);
      checks.characterReady = true;
      std::string fault = characterFault();
      // Catches a bad character straight after start-up, before a first screen reads a key.
      if (!fault.empty()) fail(checks, fault);
      // The body runs before runScreen, so a screen that faults is already in `result.screens`.
      for (Screen screen = Screen::Zone; screen != Screen::Quit; screen = runScreen(screen))
        result.screens.insert(screen);
    });
    result.end = run.outcome;
    result.exitCode = run.exitCode;
  } catch (const CheckFailed& failed) {
    result.end = Outcome::Fault;
    result.fault = failed.what;
  }
  // `checks` is a local, so the backend must let go of its address before this function returns.
  backend.onKeyRead = nullptr;
  backend.onKeyReadContext = nullptr;
  return result;
}
