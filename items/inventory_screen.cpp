// The inventory screen: the fourteen slots in a box over the map, and the
// action menu for the item in the slot picked by its letter.
#include <string>

#include "console/console.h"
#include "items/screen_parts.h"

namespace {

constexpr int boxColumn = 24;
constexpr int menuColumn = 2;
constexpr int menuInnerWidth = 74;

std::int32_t slotItem(int slot) { return tableEntry(game.inventory, slot); }
bool isSlot(int slot) { return slot >= 0 && slot < inventorySlots; }

void printSlot(int slot) {
  printText("%c: ", 'a' + slot);
  printItemName(slotItem(slot), 22);
}

void drawInventoryBox() {
  setColor(colour::text);
  drawBoxTop(boxColumn, 14, 52, "Inventory");
  for (int row = 0; row < inventorySlots / 2; ++row) {
    printAt(boxColumn, 15 + row, "\xB3");
    printSlot(2 * row);
    printText(" ");
    printSlot(2 * row + 1);
    printText(" \xB3");
  }
  drawBoxBottom(boxColumn, 22, 52);
}

void drawMenuRow(int row, const char* text) { printAt(menuColumn, row, "\xB3%-74s\xB3", text); }

void drawActionMenu(int slot, std::int32_t index) {
  setColor(colour::text);
  if (detailMode == 1) {
    printAt(2, 2, "Item #: %d", slot);
  }
  drawBoxTop(menuColumn, 3, menuInnerWidth);
  drawMenuRow(4, "What do you want to do with your");
  drawMenuRow(5, "");
  drawMenuRow(6, "(D)rop item");
  drawMenuRow(7, "(E)quip item");
  drawMenuRow(8, "(L)ook at item");
  for (int row = 9; row <= 11; ++row) drawMenuRow(row, "");
  drawBoxBottom(menuColumn, 12, menuInnerWidth);
  gotoXY(36, 4);
  printItemName(index);
}

void confirmDropItem(int slot, int index) {
  setColor(colour::text);
  printAt(3, 10, "Are you sure you want to drop ");
  printItemName(index);
  printText("?");
  printAt(3, 11, "(Y)es / (N)o");
  if (readKeyUpper() == 'Y' && isSlot(slot)) game.inventory[static_cast<std::size_t>(slot)] = 0;
}

// Swaps the item in `slot` with the one worn or wielded; the old item goes to
// the lowest free slot, which is `slot` itself only when no lower one is free.
void equipItem(int slot, int index) {
  const std::int32_t typ = itemDef(index).typ;
  if ((typ != itemArmor && typ != itemWeapon) || !isSlot(slot)) return;
  std::int32_t& place = typ == itemArmor ? game.armorItem : game.weaponItem;
  game.inventory[static_cast<std::size_t>(slot)] = 0;
  setColor(colour::text);
  if (place != 0) {
    const std::int32_t old = place;
    printAt(3, 10, "You unequip your ");
    printItemName(old);
    printText(" first.");
    int freeSlot = firstFreeSlot();
    if (freeSlot >= 0) game.inventory[static_cast<std::size_t>(freeSlot)] = old;
  }
  place = index;
  printAt(3, 11, "Equipping ");
  printItemName(index);
  waitKey();
}

void lookAtInventoryItem(int slot) { showItemStats(slotItem(slot), 9); }

void showItemActionMenu(int slot, int index) {
  if (index == 0) return;
  drawActionMenu(slot, index);
  switch (readKeyUpper()) {
    case 'D': confirmDropItem(slot, index); break;
    case 'E': equipItem(slot, index); break;
    case 'L': lookAtInventoryItem(slot); break;
    default: break;
  }
}

}  // namespace

Screen showInventoryScreen() {
  drawInventoryBox();
  int key = readKeyUpper();
  if (key >= 'A' && key < 'A' + inventorySlots) {
    int slot = key - 'A';
    showItemActionMenu(slot, slotItem(slot));
  }
  clearScreen();
  return mapScreen();
}
