// What the item and shop screens share among themselves; other folders use
// items/items.h.
#pragma once

#include <cstdint>

#include "items/items.h"

constexpr int shopSaleValuePerTier = 50;  // what a shop pays for an equipped tier

// item_text.cpp
// Prints an item's name in its colour, filled with blanks to `width` columns,
// then returns to the text colour.
void printItemName(std::int32_t index, int width = 0);
// The "Looking at" line, the column heads and the twenty fields, on three rows
// from (3, row); then a key wait.
void showItemStats(std::int32_t index, int row);

// shops.cpp
// The equipment place the current shop deals in, and the tier it holds.
std::int32_t& shopPlace();
int equippedTier();

// shop_buy.cpp
void showBuyList();

// shop_sell.cpp
void showSellScreen();
