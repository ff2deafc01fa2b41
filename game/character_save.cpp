// Saving at the end of a game, with the line that tells the player afterwards
// where the character went or why it did not.
#include <filesystem>
#include <system_error>

#include "console/console.h"
#include "game/game.h"

std::string characterFileLocation() {
  const std::string relative =
      findPathIgnoringCase(findPathIgnoringCase(".", characterFolder), characterFileName);
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(relative, failure);
  return failure ? relative : absolute.lexically_normal().string();
}

bool saveCharacterAndTell(std::string& error) {
  if (!writeCharacterFile(error)) {
    setFarewell("The character was not saved: " + error);
    return false;
  }
  setFarewell("The character was saved in " + characterFileLocation());
  return true;
}
