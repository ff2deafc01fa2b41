// What every movement key runs, in the zone and in a town: regeneration, the
// encounter roll and the town and shop tiles.
#include "combat/combat.h"
#include "items/items.h"
#include "world/world.h"

namespace {

// Adds 1 or 2 up to the maximum; a value above the maximum drops to it.
void regenerateOne(std::int32_t& value, std::int32_t maximum) {
  // A value equal to the maximum still takes a random draw before it is capped, while one above it
  // takes none. This affects the draws that follow, such as the encounter roll.
  if (value <= maximum) {
    value = saturatingAdd(value, randomNumber() % 2 + 1);
    if (value > maximum) value = maximum;
  } else {
    value = maximum;
  }
}

Screen checkTownTile() {
  // Positions 2 to 24 map to rows 0 to 22, so this check must come before the row is indexed;
  // mapCell covers the columns.
  if (game.posY < 2 || game.posY > 24) return Screen::None;
  if (mapCell(game.zone.rows[static_cast<std::size_t>(game.posY - 2)], game.posX - 2) != 'T')
    return Screen::None;
  // Set before townScreen runs, because steps inside the town call afterStep, which would
  // otherwise test the zone map again.
  game.inTown = 1;
  game.townEntryX = game.posX;
  game.townEntryY = game.posY;
  game.posX = 42;
  game.posY = 20;
  Screen next = townScreen();
  // Leaving the town comes back here; anything else is a hand-over.
  return next == Screen::Zone ? Screen::None : next;
}

char townCellUnderPlayer() {
  // Position (26, 5) is row 0, cell 0 of the town map, and y = 20 is row 15.
  if (game.posY < 5 || game.posY > 20 || game.posX < 26) return ' ';
  return mapCell(game.town.rows[static_cast<std::size_t>(game.posY - 5)], game.posX - 26);
}

void checkArmorShopTile() {
  if (townCellUnderPlayer() == 'A') showArmorShop();
}

void checkWeaponShopTile() {
  if (townCellUnderPlayer() == 'W') showWeaponShop();
}

}  // namespace

bool stepUnlessAt(std::int32_t& coordinate, int delta, int limit) {
  // At or past the limit nothing changes, prevX and prevY included: with delta -1 and limit 2, 3
  // becomes 2 but 2 stays.
  if (delta < 0 ? coordinate <= limit : coordinate >= limit) return false;
  game.prevX = game.posX;
  game.prevY = game.posY;
  coordinate += delta;
  return true;
}

void regenerate() {
  if (game.hp == 0) game.hp = 1;
  regenerateOne(game.hp, game.maxHp);
  regenerateOne(game.mp, game.maxMp);
}

Screen afterStep() {
  regenerate();
  if (game.inTown != 1) {
    if (randomNumber() % 100 < 2) startEncounter();
    Screen next = checkTownTile();
    if (next != Screen::None) return next;
    // Leaving the town has reset inTown by now, so shop tiles are only checked while still in a
    // town.
    if (game.inTown != 1) return Screen::None;
  }
  checkArmorShopTile();
  checkWeaponShopTile();
  return Screen::None;
}
