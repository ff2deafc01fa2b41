// Item text shared by the inventory and equipment screens.
#include "console/console.h"
#include "items/screen_parts.h"

void printItemName(std::int32_t index, int width) {
  setColor(itemColor(index));
  // The width pads but never cuts: a longer name runs past it, and width 0 prints the bare name.
  printText("%-*s", width, itemName(index));
  setColor(colour::text);
}

void showItemStats(std::int32_t index, int row) {
  // An index outside the catalogue shows the empty item's entry, so the row below can read all
  // twenty fields without a check.
  const ItemDef& d = itemDef(index);
  setColor(colour::text);
  printAt(3, row, "Looking at ");
  printItemName(index);
  printAt(3, row + 1, "Typ Qua Min Max Atk Sp Ac Str Sta Agi Int Spi Hp Mp Crt Hit Ddg Pry Blk BV");
  printAt(3, row + 2,
          "%2d %3d %3d %3d %3d %2d %2d %2d %3d %3d %3d %3d %3d %2d %2d %3d %3d %3d %3d %3d", d.typ,
          d.qua, d.min, d.max, d.atk, d.sp, d.ac, d.str, d.sta, d.agi, d.intel, d.spi, d.hp, d.mp,
          d.crt, d.hit, d.ddg, d.pry, d.blk, d.bv);
  waitKey();
}
