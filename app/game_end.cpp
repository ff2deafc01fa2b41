// The game's end when it is not the player's own quit from the map: a signal
// that asks the program to end, or leaving from the too-small notice. The
// character is kept as quitting keeps it, unless there is none yet or it died.
#include "app/app.h"
#include "console/console.h"
#include "world/world.h"

namespace {

bool characterMade = false;

int leaveOnRequest(int signalNumber) {
  const int status = signalExitStatus(signalNumber);
  if (!characterMade || game.hp <= 0) return status;
  // A town's coordinates mean nothing on the zone map the file is read into.
  if (game.inTown != 0) leaveTown();
  std::string error;
  const bool saved = saveCharacterAndTell(error);
  return saved || signalNumber != 0 ? status : 1;
}

}  // namespace

void prepareGameEnd() {
  characterMade = false;
  setFarewell("The game ended before play began, so nothing was saved.");
  setLeaveHandler(leaveOnRequest);
}

void noteCharacterMade() {
  characterMade = true;
  setFarewell({});
}
