// Placeholders until the real screens land; each is replaced by its own file.
#include "items/items.h"

Screen showInventoryScreen() { return mapScreen(); }
void showItemActionMenu(int, int) {}
void confirmDropItem(int, int) {}
void equipItem(int, int) {}
void lookAtInventoryItem(int) {}
Screen showEquipmentScreen() { return mapScreen(); }
void lookAtItem(int) {}
void unequipItem(int) {}
Screen showShopMenu() { return mapScreen(); }
void showArmorShop() {}
void showWeaponShop() {}
void showBuyList() {}
void showBuyConfirmation() {}
void buyChosenItem() {}
void showSellScreen() {}
void sellEquippedItem() {}
