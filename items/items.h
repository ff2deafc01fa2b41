// Items: the twelve-entry catalogue with its names and quality colours, the
// shop tier lists, and the inventory, equipment and shop screens.
#pragma once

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

constexpr int itemArmor = 1;
constexpr int itemWeapon = 2;
constexpr int shopArmor = 1;  // shop kinds, as in GameState::shopKind
constexpr int shopWeapon = 2;
// A shop's tiers run from 1 to this; tier 0 is nothing in the place.
constexpr int highestShopTier = lastArmorItem - firstArmorItem + 1;

// catalogue.cpp
// An index outside 0-11 reads as entry 0, the empty item.
const ItemDef& itemDef(std::int32_t index);
const char* itemName(std::int32_t index);
int itemColor(std::int32_t index);
int firstFreeSlot();  // lowest free inventory slot, or -1 when all are full
int itemOfTier(int kind, int tier);
int tierOfItem(int kind, std::int32_t index);  // 0 for anything not of the kind
// The name of a shop's tier, or of the empty item for a tier outside 0-5.
const char* shopName(int kind, int tier);

// inventory_screen.cpp
Screen showInventoryScreen();

// equipment_screen.cpp
Screen showEquipmentScreen();

// shops.cpp
Screen showShopMenu();
void showArmorShop();
void showWeaponShop();
// shop_buy.cpp, shop_sell.cpp: the trade once the player has said yes.
void buyChosenItem();
void sellEquippedItem();
