// A hand-edited or broken character file may hold values that would index a
// table out of range or overflow the level arithmetic. Those are brought back
// into range on load; every valid value is kept as read.
#include <algorithm>

#include "game/game.h"

namespace {

bool isArmorOrEmpty(std::int32_t index) { return index == 0 || isArmorItem(index); }
bool isWeaponOrEmpty(std::int32_t index) { return index == 0 || isWeaponItem(index); }

// The highest level whose threshold (xpPerLevel * level) fits in 32 bits.
constexpr std::int32_t maxLevel = 2147483647 / xpPerLevel;

// Positions far off any map; the screens draw around the player at a few
// cells' distance, which must not overflow.
constexpr std::int32_t maxPositionOffset = 9999;

}  // namespace

void boundCharacterFields() {
  if (game.race < 0 || game.race >= static_cast<int>(raceNames.size())) game.race = 0;
  if (game.charClass < 0 || game.charClass >= static_cast<int>(classNames.size()))
    game.charClass = 0;
  if (game.pet < -1 || game.pet >= static_cast<int>(petGlyphs.size())) game.pet = 0;
  game.level = std::clamp(game.level, 1, maxLevel);
  game.posX = std::clamp(game.posX, -maxPositionOffset, maxPositionOffset);
  game.posY = std::clamp(game.posY, -maxPositionOffset, maxPositionOffset);
  if (!isArmorOrEmpty(game.armorItem)) game.armorItem = 0;
  if (!isWeaponOrEmpty(game.weaponItem)) game.weaponItem = 0;
  for (auto& slot : game.inventory)
    if (!isItemIndex(slot)) slot = 0;
}
