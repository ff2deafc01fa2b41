// The item catalogue: index 0 is the empty item, 1-5 armour and 6-10 weapons
// in rising quality, 11 the broken item that no rule hands out.
#include <string_view>

#include "items/items.h"

namespace {
//                                          typ qua min max atk sp ac
constexpr ItemDef item(int typ, int qua, int min, int max, int atk, int ac) {
  return ItemDef{typ, qua, min, max, atk, 0, ac, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}
// The broken item has quality 9, which has no colour of its own.
constexpr int brokenItemColor = 8;
}  // namespace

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

const std::array<CatalogueEntry, itemCount> ItemCatalogue = catalogueTable;
const std::array<int, 6> qualityColors = {8, 15, 10, 9, 13, 6};
const std::array<const char*, 6> shopArmorNames = {"[Nothing]",           "[Cloth Robe]",
                                                   "[Leather Tunic]",     "[Studded Leather]",
                                                   "[Mithril Chainmail]", "[Steel Fullplate]"};
const std::array<const char*, 6> shopWeaponNames = {"[Nothing]",     "[Small Dagger]",
                                                    "[Shortsword]",  "[Battle Axe]",
                                                    "[Widow Blade]", "[Demonslayer]"};

static_assert([] {
  for (const auto& entry : catalogueTable)
    if (entry.def.min > entry.def.max || std::string_view(entry.name).size() > 19) return false;
  return true;
}());

const CatalogueEntry& catalogueEntry(std::int32_t index) {
  return tableEntry(ItemCatalogue, index);
}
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
  if (kind == shopWeapon) return tier == 0 ? 0 : tier + 5;
  return tier;
}

int tierOfItem(int kind, std::int32_t index) {
  if (kind == shopWeapon) return index >= 6 && index <= 10 ? index - 5 : 0;
  return index >= 1 && index <= 5 ? index : 0;
}

const char* shopName(int kind, int tier) {
  return tableEntry(kind == shopWeapon ? shopWeaponNames : shopArmorNames, tier);
}
