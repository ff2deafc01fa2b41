// The equipment screen: the worn armour, the wielded weapon and the
// character's purse in a box over the map, with look and take-off actions.
#include <string>

#include "console/console.h"
#include "items/screen_parts.h"

namespace {

constexpr int boxColumn = 4;

void drawPlaceRow(int row, const char* label, std::int32_t index) {
  gotoXY(boxColumn, row);
  // Both forms take two columns after the six-character label, so with the name padded to 20 the
  // row fills the box's inner width of 28.
  if (detailMode == 1)
    printText("\xB3%s%-2d", label, index);
  else
    printText("\xB3%s  ", label);
  printItemName(index, 20);
  printText("\xB3");
}

void drawInnerRow(int row, const char* text) { printAt(boxColumn, row, "\xB3%-28s\xB3", text); }

void drawNumberRow(int row, const char* label, std::int32_t value) {
  printAt(boxColumn, row, "\xB3%s  %-20d\xB3", label, value);
}

void drawPotionRow(int row, const char* label, std::int32_t count) {
  // The longer label leaves less room: 16 + 2 + 8 + 2 columns again make 28.
  printAt(boxColumn, row, "\xB3%s  %-8d  \xB3", label, count);
}

void drawEquipmentBox() {
  setColor(colour::text);
  drawBoxTop(boxColumn, 3, 28, "Equipment");
  drawPlaceRow(4, "Armor:", game.armorItem);
  drawPlaceRow(5, "Weap :", game.weaponItem);
  drawNumberRow(6, "Level:", game.level);
  drawNumberRow(7, "Exp  :", game.experience);
  drawNumberRow(8, "Gold :", game.gold);
  drawPotionRow(9, "Health Potions :", game.healthPotions);
  drawPotionRow(10, "Mana Potions   :", game.manaPotions);
  drawInnerRow(11, "");
  drawInnerRow(12, "(U)n-Equip Item");
  drawInnerRow(13, "(L)ook at Item");
  for (int row = 14; row <= 18; ++row) drawInnerRow(row, "");
  drawBoxBottom(boxColumn, 19, 28);
}

// The index in the place the player picks, or nothing for any other key.
bool choosePlace(std::int32_t& index) {
  // An empty place still counts as a pick and yields index 0; on any other key `index` stays
  // untouched.
  printAt(5, 15, "(A)rmor");
  printAt(5, 16, "(W)eapon");
  switch (readKeyUpper()) {
    case 'A': index = game.armorItem; return true;
    case 'W': index = game.weaponItem; return true;
    default: return false;
  }
}

void refuseFullInventory() {
  printAt(6, 17, "You can't unequip that,");
  printAt(6, 18, "your inventory is full.");
}

// The statistics start at row 15, so they are written over the rows where choosePlace put its
// prompts.
void lookAtItem(int index) { showItemStats(index, 15); }

// Decides by the item's type, not by the key pressed. An empty place arrives as index 0, whose
// type is neither armour nor weapon, and so ends in the message branch.
void unequipItem(int index) {
  const std::int32_t typ = itemDef(index).typ;
  const bool armor = typ == itemArmor && game.armorItem != 0;
  const bool weapon = typ == itemWeapon && game.weaponItem != 0;
  setColor(colour::text);
  if (armor || weapon) {
    // The slot is looked for before anything changes, so with a full inventory the item stays
    // equipped.
    const int freeSlot = firstFreeSlot();
    if (freeSlot < 0) {
      refuseFullInventory();
    } else {
      printAt(6, 17, "You unequip your ");
      setColor(itemColor(index));
      if (armor) {
        printAt(6, 18, "%s", itemName(index));
      } else {
        printText("%s.", itemName(index));
      }
      setColor(colour::text);
      // `index` is a copy, so clearing the place afterwards does not affect what was stored in the
      // slot.
      game.inventory[static_cast<std::size_t>(freeSlot)] = index;
      (armor ? game.armorItem : game.weaponItem) = 0;
    }
  } else {
    gotoXY(6, 18);
    // Index 0 does not tell which place was picked, so the text is chosen by which of the two is
    // empty.
    if (game.armorItem == 0 && game.weaponItem != 0)
      printText("Your not wearing anything.");
    else if (game.armorItem != 0 && game.weaponItem == 0)
      printText("Your not wielding a weapon.");
  }
  waitKey();
}

}  // namespace

Screen showEquipmentScreen() {
  drawEquipmentBox();
  const int key = readKeyUpper();
  std::int32_t index = 0;
  // The second key is read only after L or U; any other first key closes the screen at once.
  if ((key == 'L' || key == 'U') && choosePlace(index)) {
    if (key == 'L')
      lookAtItem(index);
    else
      unequipItem(index);
  }
  clearScreen();
  return mapScreen();
}
