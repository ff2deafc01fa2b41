// The item catalogue: index 0 is the empty item, 1-5 armour and 6-10 weapons
// in rising quality, 11 the broken item that no rule hands out.
#include <string_view>

#include "items/items.h"

namespace {

struct CatalogueEntry {
  const char* name;
  ItemDef def;
};

//                                          typ qua min max atk sp ac
constexpr ItemDef item(int typ, int qua, int min, int max, int atk, int ac) {
  return ItemDef{typ, qua, min, max, atk, 0, ac, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}
// The broken item has quality 9, which has no colour of its own.
constexpr int brokenItemColor = 8;

constexpr std::array<CatalogueEntry, itemCount> catalogueTable = {{
    //  name                    typ qua min max atk ac
    {"[Nothing]", item(0, 0, 0, 0, 0, 0)},
    {"[Cloth Robe]", item(1, 1, 0, 0, 0, 1)},
    {"[Leather Tunic]", item(1, 1, 0, 0, 0, 2)},
    {"[Studded Leather]", item(1, 2, 0, 0, 0, 3)},
    {"[Mithril Chainmail]", item(1, 3, 0, 0, 0, 4)},
    {"[Steel Fullplate]", item(1, 4, 0, 0, 0, 5)},
    {"[Small Dagger]", item(2, 1, 1, 2, 0, 0)},
    {"[Shortsword]", item(2, 2, 1, 3, 0, 0)},
    {"[Battle Axe]", item(2, 3, 2, 3, 0, 0)},
    {"[Widow Blade]", item(2, 4, 2, 4, 0, 0)},
    {"[Demonslayer]", item(2, 5, 3, 5, 0, 0)},
    {"[Broken Item]", item(9, 9, 9, 9, 9, 0)},
}};

constexpr std::array<int, 6> qualityColors = {8, 15, 10, 9, 13, 6};

static_assert([] {
  for (const auto& entry : catalogueTable)
    if (entry.def.min > entry.def.max || std::string_view(entry.name).size() > 19) return false;
  return true;
}());

// The kinds in the table agree with the index ranges start-up bounds by.
static_assert([] {
  for (int index = 0; index < itemCount; ++index) {
    int kind = catalogueTable[static_cast<std::size_t>(index)].def.typ;
    if ((kind == itemArmor) != isArmorItem(index) || (kind == itemWeapon) != isWeaponItem(index))
      return false;
  }
  return lastArmorItem - firstArmorItem == lastWeaponItem - firstWeaponItem;
}());

// The entry of an index; entry 0 (the empty item) for an index outside 0-11.
const CatalogueEntry& catalogueEntry(std::int32_t index) {
  return tableEntry(catalogueTable, index);
}

}  // namespace

const ItemDef& itemDef(std::int32_t index) { return catalogueEntry(index).def; }
const char* itemName(std::int32_t index) { return catalogueEntry(index).name; }

int itemColor(std::int32_t index) {
  int quality = itemDef(index).qua;
  if (quality < 0 || quality >= static_cast<int>(qualityColors.size())) return brokenItemColor;
  return qualityColors[static_cast<std::size_t>(quality)];
}

int firstFreeSlot() {
  for (int slot = 0; slot < inventorySlots; ++slot)
    if (game.inventory[static_cast<std::size_t>(slot)] == 0) return slot;
  return -1;
}

int itemOfTier(int kind, int tier) {
  if (tier == 0) return 0;
  return tier + (kind == shopWeapon ? firstWeaponItem : firstArmorItem) - 1;
}

int tierOfItem(int kind, std::int32_t index) {
  if (kind == shopWeapon) return isWeaponItem(index) ? index - firstWeaponItem + 1 : 0;
  return isArmorItem(index) ? index - firstArmorItem + 1 : 0;
}

const char* shopName(int kind, int tier) {
  return itemName(tier >= 0 && tier <= highestShopTier ? itemOfTier(kind, tier) : 0);
}
