// The game's ground floor: GameState and its tables, the random generator,
// start-up with the logo screen, the character file and character creation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/screen_id.h"
#include "game/tables.h"

// random.cpp
void seedRandom(std::uint32_t seed);
int randomNumber();  // 0 to 32767

// arithmetic.cpp: additions and decimal text that stop at the 32-bit limits.
std::int32_t saturatingAdd(std::int32_t value, std::int64_t amount);
// Leading bytes of `blanks`, an optional sign, digits; stops at anything else.
std::int32_t saturatingDecimal(std::string_view text, std::string_view blanks);

// game_state.cpp
void setNewCharacterDefaults();
// Every field back to its value in a fresh GameState{}.
void resetGameState();

// startup.cpp
void loadLogo();
void showLogoScreen();
// Steps of start-up up to the zone screen: title, starting values, seed, logo,
// character, saved zone.
void startUp(std::uint32_t seed);

// character_file.cpp
extern const char* const characterFolder;    // "SAVE"
extern const char* const characterFileName;  // "VELLMOR.DAT"
// The character file as the game finds it ("./SAVE/VELLMOR.DAT" in any case).
std::string characterFilePath();
// Writes the character; returns false with the reason in `error` when it
// could not.
bool writeCharacterFile(std::string& error);
// Removes the saves in the making that a game killed mid-write left in the
// save folder; only while this game holds the folder's lock, since another
// game's save would be one of them.
void removeLeftoverSaveFiles();
void obtainCharacter();
extern const char* const networkFolder;  // "NET"
// Reads the 42-line text into the character fields and savedZone.
void readCharacterText(const std::string& text);
// Reads the text into `record` (line 28 into its zoneId) as the save is read;
// false when it is not exactly the 42 lines the game writes.
bool readCharacterRecord(const std::string& text, CharacterRecord& record);
// A character file of the game's format read and bounded as the save is;
// false when it is missing, no regular file or not well formed.
bool readCharacterFile(const std::string& path, CharacterRecord& record);
std::string characterText();  // the 42 lines as written
// Brings values that would index a table out of range back into range.
void boundCharacterFields(CharacterRecord& record);
void boundCharacterFields();  // of the game's own character

// character_save.cpp
// The character file's path as the player is told it: from the home folder
// as "~/SAVE/VELLMOR.DAT" when it lies below $HOME (inside the server, HOME
// is the player's folder), otherwise absolute.
std::string characterFileLocation();
// Writes the character file and sets the farewell to where it went, or to
// where it did not and why (that also in `error` as "location: reason", and
// then false).
bool saveCharacterAndTell(std::string& error);

// character_creation.cpp
void createCharacter();

// message_log.cpp
// Keeps a message, without its leading blanks, dropping the oldest past
// messageLogLength.
void logMessage(std::string_view text);
// Prints the text at the cursor and keeps it in the message log.
void printLogged(std::string_view text);

// files.cpp: paths and folders, and names matched without regard to case
// below a folder.
std::string findPathIgnoringCase(const std::string& folder, const std::string& name);
bool sameIgnoringCase(std::string_view a, std::string_view b);
// "folder/name"; just the name when the folder is empty.
std::string joinPath(const std::string& folder, std::string_view name);
// The folder holding what `path` names, trailing slashes aside ("/" for a
// name at the root, empty for a bare name).
std::string parentFolder(std::string path);
// The entries of a folder, without "." and ".."; false when it cannot be read.
bool listFolder(const std::string& folder, std::vector<std::string>& names);
// What stands at the path, links followed.
bool pathExists(const std::string& path);
bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);
// The path with every link and "." or ".." resolved; empty when it cannot be.
std::string realPath(const std::string& path);
std::string currentFolder();  // empty when unknown
