// The lines left on the terminal's normal screen when the character dies, so
// that death reads as the end of a story and not as a crash.
#include <string>

#include "combat/combat.h"

namespace {

std::string placeOfDeath() {
  const std::string& name = game.inTown != 0 ? game.town.name : game.zone.name;
  return name.empty() ? "a nameless land" : name;
}

std::string whatIsKept() {
  if (isRegularFile(characterFilePath()))
    return "The last saved character is kept in " + characterFileLocation() + ".";
  return "No character was saved before; the next game makes a new one.";
}

}  // namespace

std::string epitaph(const char* adjective, const char* noun) {
  return "Here lies " + game.name + ", " + tableEntry(raceNames, game.race) + " " +
         tableEntry(classNames, game.charClass) + " of level " + std::to_string(game.level) +
         ",\nwho fell in " + placeOfDeath() + " to " + adjective + " " + noun + ".\n" +
         whatIsKept();
}
