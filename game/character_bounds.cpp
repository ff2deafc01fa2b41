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

void boundCharacterFields(CharacterRecord& record) {
  if (record.race < 0 || record.race >= static_cast<int>(raceNames.size())) record.race = 0;
  if (record.charClass < 0 || record.charClass >= static_cast<int>(classNames.size()))
    record.charClass = 0;
  if (record.pet < -1 || record.pet >= static_cast<int>(petGlyphs.size())) record.pet = 0;
  record.level = std::clamp(record.level, 1, maxLevel);
  record.posX = std::clamp(record.posX, -maxPositionOffset, maxPositionOffset);
  record.posY = std::clamp(record.posY, -maxPositionOffset, maxPositionOffset);
  if (!isArmorOrEmpty(record.armorItem)) record.armorItem = 0;
  if (!isWeaponOrEmpty(record.weaponItem)) record.weaponItem = 0;
  for (auto& slot : record.inventory)
    if (!isItemIndex(slot)) slot = 0;
}

void boundCharacterFields() { boundCharacterFields(game); }
