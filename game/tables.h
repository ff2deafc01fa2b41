// Constant tables shared by several screens: race, class and pet names and
// colours, and the game's constants. Look-ups never read out of range.
#pragma once

#include <array>
#include <cstdint>

constexpr int xpPerLevel = 1000;
constexpr int detailMode = 1;  // show item numbers, opponent statistics, AC

constexpr std::array<const char*, 10> raceNames = {"Hovan",     "Nyth Kari", "Gralt", "Dobri",
                                                   "Ozu",       "Umbrel",    "Thask", "Varsil",
                                                   "Brae Tovi", "Creshal"};
constexpr std::array<int, 10> raceColors = {15, 10, 13, 14, 2, 7, 11, 6, 12, 11};

constexpr std::array<const char*, 10> classNames = {"Wendrak", "Pyleth",      "Mirn",   "Rusko",
                                                    "Vaskrel", "Thornak",     "Sethul", "Hesket",
                                                    "Dravo",   "Seln Varokai"};
constexpr std::array<int, 10> classColors = {7, 15, 11, 14, 13, 5, 1, 2, 6, 4};

// One-character cp437 texts.
constexpr std::array<const char*, 9> petGlyphs = {"\x7E", "\xE0", "\x9D", "\xE9", "\xEB",
                                                  "\xE5", "\xE7", "\xEA", "\xEC"};
constexpr std::array<const char*, 9> petNames = {"Snake", "Fish", "Dragon", "Evil Eye", "Scorpion",
                                                 "Wolf",  "Bat",  "Bear",   "Arachnid"};

// The item catalogue's index ranges: 0 the empty item, then armour and weapons
// by rising tier, and last the broken item that no rule hands out. The
// catalogue sits in items/; start-up bounds a loaded character by these.
constexpr int itemCount = 12;
constexpr int firstArmorItem = 1;
constexpr int lastArmorItem = 5;
constexpr int firstWeaponItem = 6;
constexpr int lastWeaponItem = 10;

constexpr bool isItemIndex(std::int32_t index) { return index >= 0 && index < itemCount; }
constexpr bool isArmorItem(std::int32_t index) {
  return index >= firstArmorItem && index <= lastArmorItem;
}
constexpr bool isWeaponItem(std::int32_t index) {
  return index >= firstWeaponItem && index <= lastWeaponItem;
}

// Index `value` into `table`, or entry 0 when the value lies outside it.
template <typename T, std::size_t N>
constexpr const T& tableEntry(const std::array<T, N>& table, std::int32_t value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? table[static_cast<std::size_t>(value)]
                                                           : table[0];
}
