// Items: the twelve-entry catalogue with its names and quality colours, the
// shop tier lists, and the inventory, equipment and shop screens.
#pragma once

#include <array>
#include <cstdint>

#include "game/game.h"

// The twenty statistics of an item, in the order the look screens print them.
struct ItemDef {
  std::int32_t typ;  // 1 armour, 2 weapon, anything else cannot be equipped
  std::int32_t qua;  // quality 0-5, selects the name colour
  std::int32_t min;  // least damage of a hit with this weapon
  std::int32_t max;  // greatest damage of a hit
  std::int32_t atk, sp;
  std::int32_t ac;  // armour class subtracted from each opponent hit
  std::int32_t str, sta, agi, intel, spi;
  std::int32_t hp, mp;
  std::int32_t crt, hit, ddg, pry, blk, bv;
};

struct CatalogueEntry {
  const char* name;
  ItemDef def;
};

constexpr int itemArmor = 1;
constexpr int itemWeapon = 2;
constexpr int shopArmor = 1;  // shop kinds, as in GameState::shopKind
constexpr int shopWeapon = 2;
constexpr int shopPricePerTier = 100;     // a tier's price in the buy list
constexpr int shopSaleValuePerTier = 50;  // what a shop pays for an equipped tier

// catalogue.cpp
extern const std::array<int, 6> qualityColors;

// The entry of an index; entry 0 (the empty item) for an index outside 0-11.
const CatalogueEntry& catalogueEntry(std::int32_t index);
const ItemDef& itemDef(std::int32_t index);
const char* itemName(std::int32_t index);
int itemColor(std::int32_t index);
int firstFreeSlot();  // lowest free inventory slot, or -1 when all are full
int itemOfTier(int kind, int tier);
int tierOfItem(int kind, std::int32_t index);  // 0 for anything not of the kind
// The name of a shop's tier, or of the empty item for a tier outside 0-5.
const char* shopName(int kind, int tier);

// item_text.cpp
// Prints an item's name in its colour, filled with blanks to `width` columns,
// then returns to colour 15.
void printItemName(std::int32_t index, int width = 0);
// The "Looking at" line, the column heads and the twenty fields, on three rows
// from (3, row); then a key wait.
void showItemStats(std::int32_t index, int row);

// inventory_screen.cpp
Screen showInventoryScreen();
void showItemActionMenu(int slot, int index);
void confirmDropItem(int slot, int index);
void equipItem(int slot, int index);
void lookAtInventoryItem(int slot);

// equipment_screen.cpp
Screen showEquipmentScreen();
void lookAtItem(int index);
void unequipItem(int index);

// shops.cpp
// The equipment place the current shop deals in, and the tier it holds.
std::int32_t& shopPlace();
int equippedTier();
Screen showShopMenu();
void showArmorShop();
void showWeaponShop();
void showBuyList();
void showBuyConfirmation();
void buyChosenItem();
void showSellScreen();
void sellEquippedItem();
