// The character file reader on any text: the lines convert as the number
// rule says, bounding leaves every table index in range and every valid
// value as read, and a bound character survives writing and reading exactly.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/grid.h"
#include "console/headless.h"
#include "fuzz_support.h"
#include "game/game.h"

namespace {

constexpr std::size_t fileLines = 42;
constexpr std::size_t lineLimit = 19;
constexpr std::int32_t maxLevel = 2147483647 / xpPerLevel;

// What strtoll reads, held to the 32-bit range: leading white space, a sign,
// digits.
std::int32_t expectedNumber(const std::string& line) {
  long long value = std::strtoll(line.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The number fields in file order (lines 2 to 28), savedZone for line 28.
std::vector<std::int32_t> numberFields(const GameState& g) {
  std::vector<std::int32_t> fields = {
      g.race,      g.charClass,     g.hp,          g.maxHp,     g.mp,
      g.maxMp,     g.lastArmorAc,   g.experience,  g.level,     g.strength,
      g.agility,   g.stamina,       g.intellect,   g.spirit,    g.lastHitDamage,
      g.reserved,  g.pet,           g.showName,    g.armorItem, g.weaponItem,
      g.gold,      g.healthPotions, g.manaPotions, g.posX,      g.posY,
      g.networkId, g.savedZone};
  fields.insert(fields.end(), g.inventory.begin(), g.inventory.end());
  return fields;
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}
bool validArmor(std::int32_t index) { return inRange(index, 0, 5); }
bool validWeapon(std::int32_t index) { return index == 0 || inRange(index, 6, 10); }

void checkBounded(const GameState& read) {
  FUZZ_CHECK(inRange(game.race, 0, 9), std::to_string(game.race));
  FUZZ_CHECK(inRange(game.charClass, 0, 9), std::to_string(game.charClass));
  FUZZ_CHECK(inRange(game.pet, -1, 8), std::to_string(game.pet));
  FUZZ_CHECK(inRange(game.level, 1, maxLevel), std::to_string(game.level));
  FUZZ_CHECK(validArmor(game.armorItem), std::to_string(game.armorItem));
  FUZZ_CHECK(validWeapon(game.weaponItem), std::to_string(game.weaponItem));
  for (std::int32_t slot : game.inventory) FUZZ_CHECK(inRange(slot, 0, 11), std::to_string(slot));

  // A value in range is kept; the fields that index nothing are never touched.
  auto kept = [](std::int32_t before, std::int32_t after, bool valid) {
    return !valid || before == after;
  };
  FUZZ_CHECK(kept(read.race, game.race, inRange(read.race, 0, 9)), "race");
  FUZZ_CHECK(kept(read.charClass, game.charClass, inRange(read.charClass, 0, 9)), "class");
  FUZZ_CHECK(kept(read.pet, game.pet, inRange(read.pet, -1, 8)), "pet");
  FUZZ_CHECK(kept(read.level, game.level, inRange(read.level, 1, maxLevel)), "level");
  FUZZ_CHECK(kept(read.armorItem, game.armorItem, validArmor(read.armorItem)), "armour");
  FUZZ_CHECK(kept(read.weaponItem, game.weaponItem, validWeapon(read.weaponItem)), "weapon");
  for (std::size_t slot = 0; slot < game.inventory.size(); ++slot)
    FUZZ_CHECK(
        kept(read.inventory[slot], game.inventory[slot], inRange(read.inventory[slot], 0, 11)),
        "slot");
  std::vector<std::int32_t> before = numberFields(read);
  std::vector<std::int32_t> after = numberFields(game);
  for (int position : {game.posX, game.posY})
    FUZZ_CHECK(inRange(position, -9999, 9999), std::to_string(position));
  FUZZ_CHECK(kept(read.posX, game.posX, inRange(read.posX, -9999, 9999)), "posX");
  FUZZ_CHECK(kept(read.posY, game.posY, inRange(read.posY, -9999, 9999)), "posY");
  for (std::size_t i : {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 20, 21, 22, 25, 26})
    FUZZ_CHECK(before[i] == after[i], "line " + std::to_string(i + 2) + " changed by bounding");
  FUZZ_CHECK(read.name == game.name, printable(game.name));
}

// The file text of the character as it stands, with savedZone as its zone.
std::string savedText() {
  game.zoneId = game.savedZone;
  return characterText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkFolder folder(false);
  std::string text(reinterpret_cast<const char*>(data), size);
  resetConsole();
  HeadlessBackend backend;

  resetGameState();
  readCharacterText(text);
  std::vector<std::string> lines = expectedLines(text, repeatedLimit(lineLimit, fileLines));
  FUZZ_CHECK(game.name == lines[0], printable(game.name));
  std::vector<std::int32_t> fields = numberFields(game);
  for (std::size_t i = 0; i < fields.size(); ++i)
    FUZZ_CHECK(fields[i] == expectedNumber(lines[i + 1]),
               "line " + std::to_string(i + 2) + " " + printable(lines[i + 1]) + " read as " +
                   std::to_string(fields[i]));

  GameState read = game;
  boundCharacterFields();
  checkBounded(read);
  FUZZ_CHECK(game.name.size() <= maxNameLength, printable(game.name));

  std::string written = savedText();
  resetGameState();
  readCharacterText(written);
  boundCharacterFields();
  FUZZ_CHECK(savedText() == written,
             printable(written) + " came back as " + printable(savedText()));

  // The same through the file: start-up's reader, then the quit's writer.
  writeFile("SAVE/VELLMOR.DAT", text);
  resetGameState();
  obtainCharacter();
  FUZZ_CHECK(backend.keysRead() == 0, "obtainCharacter asked for keys");
  FUZZ_CHECK(savedText() == written, printable(savedText()));
  std::string error;
  FUZZ_CHECK(writeCharacterFile(error), error);
  FUZZ_CHECK(readFile("SAVE/VELLMOR.DAT") == written, printable(readFile("SAVE/VELLMOR.DAT")));
  return 0;
}
