// The character file SAVE/VELLMOR.DAT: 42 lines, one field each, in the order
// of CharacterRecord. Saving writes a temporary file beside it and renames it
// over the old one, so a crash never leaves a half-written character.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "game/game.h"
#include "game/text_file.h"

const char* const characterFolder = "SAVE";
const char* const characterFileName = "VELLMOR.DAT";
const char* const networkFolder = "NET";

namespace {

constexpr int fileLines = 42;
constexpr std::size_t lineLength = 19;

// The number fields of lines 2 to 28, in file order.
std::array<std::int32_t*, 27> numberFields(CharacterRecord& r) {
  return {&r.race,      &r.charClass,     &r.hp,          &r.maxHp,     &r.mp,
          &r.maxMp,     &r.lastArmorAc,   &r.experience,  &r.level,     &r.strength,
          &r.agility,   &r.stamina,       &r.intellect,   &r.spirit,    &r.lastHitDamage,
          &r.reserved,  &r.pet,           &r.showName,    &r.armorItem, &r.weaponItem,
          &r.gold,      &r.healthPotions, &r.manaPotions, &r.posX,      &r.posY,
          &r.networkId, &r.zoneId};
}

// Exactly the 42 lines the game writes: a name of 1 to 19 characters, then
// whole numbers, each line within its length; a CR before a line's LF and a
// last line without one are allowed.
bool wellFormedCharacterText(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  int count = 0;
  for (std::size_t start = 0; start <= text.size(); ++count) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.size() > lineLength || count >= fileLines) return false;
    if (count == 0) continue;
    if (line.starts_with('-') || line.starts_with('+')) line.remove_prefix(1);
    if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
  }
  return count == fileLines;
}

// Blanks as isspace knows them in the C locale, an optional sign, digits;
// stops at anything else; saturates.
std::int32_t convertNumberLine(const std::string& line) {
  return saturatingDecimal(line, " \t\n\v\f\r");
}

std::string saveFolderPath() { return findPathIgnoringCase(".", characterFolder); }

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The old save's permission bits, so a save keeps them; 0600 for the first.
mode_t saveMode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
  return 0600;
}

// A save in the making is the save's name, this and eight hex digits.
constexpr std::string_view temporaryMark = ".tmp.";
constexpr std::size_t temporaryDigits = 8;

// A file of the game's own beside the save: a fresh unique name, created now
// and never through a link, so nothing left in the folder can take the save
// elsewhere or block it.
int createTemporaryFile(const std::string& path, mode_t mode, std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary =
        path + std::string(temporaryMark) + formatText("%08x", static_cast<unsigned>(random()));
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool isSaveInTheMaking(std::string_view name) {
  const std::string_view save = characterFileName;
  if (name.size() != save.size() + temporaryMark.size() + temporaryDigits) return false;
  const std::string_view digits = name.substr(save.size() + temporaryMark.size());
  return sameIgnoringCase(name.substr(0, save.size()), save) &&
         name.substr(save.size(), temporaryMark.size()) == temporaryMark &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

void removeLeftoverSaveFiles() {
  const std::string folder = saveFolderPath();
  std::vector<std::string> names;
  listFolder(folder, names);
  for (const std::string& name : names) {
    const std::string path = joinPath(folder, name);
    struct stat info {};
    if (isSaveInTheMaking(name) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      ::unlink(path.c_str());
  }
}

std::string characterFilePath() {
  return findPathIgnoringCase(saveFolderPath(), characterFileName);
}

// Line 28 holds the zone being played, not the one read at start-up.
std::string characterText() {
  std::string text = game.name + "\r\n";
  for (std::int32_t* field : numberFields(game)) text += std::to_string(*field) + "\r\n";
  for (std::int32_t slot : game.inventory) text += std::to_string(slot) + "\r\n";
  return text;
}

bool readCharacterRecord(const std::string& text, CharacterRecord& record) {
  LineReader reader(text);
  std::array<std::string, fileLines> lines;
  for (auto& line : lines) line = reader.next(lineLength);
  record.name = lines[0];
  auto fields = numberFields(record);
  for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = convertNumberLine(lines[i + 1]);
  for (std::size_t slot = 0; slot < record.inventory.size(); ++slot)
    record.inventory[slot] = convertNumberLine(lines[1 + fields.size() + slot]);
  return wellFormedCharacterText(text);
}

void readCharacterText(const std::string& text) {
  const std::int32_t playing = game.zoneId;
  readCharacterRecord(text, game);
  game.savedZone = std::exchange(game.zoneId, playing);
}

bool readCharacterFile(const std::string& path, CharacterRecord& record) {
  std::string text;
  if (!readWholeFile(path, text) || !readCharacterRecord(text, record)) return false;
  boundCharacterFields(record);
  return true;
}

bool writeCharacterFile(std::string& error) {
  std::string folder = saveFolderPath();
  ::mkdir(folder.c_str(), 0777);
  const std::string path = characterFilePath();
  const mode_t mode = saveMode(path);
  std::string temporary;
  const int fd = createTemporaryFile(path, mode, temporary);
  // fchmod: the creation mode passed through the umask.
  bool saved =
      fd >= 0 && ::fchmod(fd, mode) == 0 && writeAll(fd, characterText()) && ::fsync(fd) == 0;
  int savedErrno = errno;
  if (fd >= 0 && ::close(fd) != 0 && saved) {
    saved = false;
    savedErrno = errno;
  }
  if (saved && ::rename(temporary.c_str(), path.c_str()) != 0) {
    saved = false;
    savedErrno = errno;
  }
  if (!saved) {
    if (fd >= 0) ::unlink(temporary.c_str());
    error = std::strerror(savedErrno);
    return false;
  }
  // Make the rename itself durable.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

void obtainCharacter() {
  std::string text;
  if (!readWholeFile(characterFilePath(), text)) {
    if (saveFolderPath() == std::string("./") + characterFolder) ::mkdir(characterFolder, 0777);
    if (findPathIgnoringCase(".", networkFolder) == std::string("./") + networkFolder)
      ::mkdir(networkFolder, 0777);
    printLine("");
    printLine("   *** Character file not found ***");
    printLine("    *** CREATING NEW CHARACTER ***");
    createCharacter();
    return;
  }
  readCharacterText(text);
  boundCharacterFields();
}
