// GameState: the one record of all game state, alive for the whole run.
// Every screen reads and writes its fields directly. A fresh run starts from
// GameState{} (all zero); start-up then sets the transient starting values.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

constexpr int inventorySlots = 14;
constexpr std::size_t maxNameLength = 19;
constexpr std::size_t messageLogLength = 100;

// The loaded zone: name, the four neighbour lines as read, 25 map rows.
struct ZoneMap {
  std::string name;                           // at most 29 characters
  std::array<std::string, 4> neighbourLines;  // north, east, south, west
  std::array<std::string, 25> rows;           // at most 79 characters each
};

// The loaded town: name and 25 rows (rows 0-15 are shown).
struct TownMap {
  std::string name;
  std::array<std::string, 25> rows;
};

// The network character view's record: the character in the file of the
// slot shown, all 0 and an empty name when there is none.
struct NetCharacter {
  std::string netName;
  std::int32_t netRace = 0;
  std::int32_t netClass = 0;
  std::int32_t netPet = 0;  // -1: no pet
  std::int32_t netLevel = 0;
  std::int32_t netExperience = 0;
  std::int32_t netGold = 0;
  std::int32_t netHp = 0;
  std::int32_t netMp = 0;
  std::int32_t netAc = 0;
  std::int32_t netPosX = 0;
  std::int32_t netPosY = 0;
};

// The persistent part: the character file holds these, line by line, in
// this order.
struct CharacterRecord {
  std::string name;            // at most 19 characters
  std::int32_t race = 0;       // index into raceNames, raceColors
  std::int32_t charClass = 0;  // index into classNames, classColors
  std::int32_t hp = 0;
  std::int32_t maxHp = 0;
  std::int32_t mp = 0;
  std::int32_t maxMp = 0;
  std::int32_t lastArmorAc = 0;  // armour class of the latest opponent attack
  std::int32_t experience = 0;
  std::int32_t level = 0;  // next level at xpPerLevel * level
  std::int32_t strength = 0;
  std::int32_t agility = 0;
  std::int32_t stamina = 0;
  std::int32_t intellect = 0;
  std::int32_t spirit = 0;
  std::int32_t lastHitDamage = 0;  // the player's latest hit, 0 after a dodge
  std::int32_t reserved = 0;       // carried in the file, never used
  std::int32_t pet = 0;            // 0 pets off, otherwise the petGlyphs index
  std::int32_t showName = 0;       // 1: name tag above the player
  std::int32_t armorItem = 0;      // catalogue index of the worn armour
  std::int32_t weaponItem = 0;     // catalogue index of the wielded weapon
  std::int32_t gold = 0;
  std::int32_t healthPotions = 0;
  std::int32_t manaPotions = 0;
  std::int32_t posX = 0;       // 1-based map column
  std::int32_t posY = 0;       // 1-based map row
  std::int32_t networkId = 0;  // 1-10
  std::int32_t zoneId = 0;     // 1-14 name files; anything else the empty zone
  std::array<std::int32_t, inventorySlots> inventory{};  // catalogue indexes, 0 empty
};

struct GameState : CharacterRecord {
  // Transient fields, not saved.
  std::int32_t prevX = 0;  // where the glyph was drawn before the last move
  std::int32_t prevY = 0;
  std::int32_t inTown = 0;      // 1 while inside a town
  std::int32_t townEntryX = 0;  // the T cell the town was entered by
  std::int32_t townEntryY = 0;
  std::int32_t nameTagX = 0;   // column of the last name tag drawn
  std::int32_t savedZone = 0;  // zone from the character file, 0 if none read

  // World (loaded by loadZone and loadTown).
  ZoneMap zone;
  TownMap town;
  std::int32_t northZone = 0;
  std::int32_t eastZone = 0;
  std::int32_t southZone = 0;
  std::int32_t westZone = 0;

  // The current opponent; regenerated for every fight.
  std::int32_t monsterHp = 0;
  std::int32_t monsterMaxHp = 0;
  float monsterHpPercent = 0;
  std::int32_t monsterMp = 0;
  std::int32_t monsterLevel = 0;
  std::int32_t monsterAc = 0;
  std::int32_t monsterDamage = 0;     // last raw damage roll
  std::int32_t monsterNetDamage = 0;  // raw roll minus armour class, 0 after a miss
  std::int32_t monsterGold = 0;
  std::int32_t monsterXp = 0;
  std::int32_t monsterDead = 0;
  std::int32_t fleeFailed = 0;  // 1: the round is the opponent's free attack

  // Progress.
  float xpPercent = 0;  // share of the current level gained, percent
  std::int32_t levelHpGain = 0;
  std::int32_t levelMpGain = 0;

  // Shops.
  std::int32_t shopKind = 0;    // 1 armour shop, 2 weapon shop
  std::int32_t shopChoice = 0;  // digit last chosen in the buy list

  // Network character view.
  NetCharacter net;
  std::int32_t netSlot = 0;

  // The last messages the game flashed (level-ups, drops, potions, flights,
  // shops), oldest first, for reading again on the message log screen.
  std::deque<std::string> messageLog;

  // Logo art, 25 lines of at most 79 characters.
  std::array<std::string, 25> logoLines;

  // The random generator's state.
  std::uint32_t randomState = 0;
};

// The one instance.
extern GameState game;
