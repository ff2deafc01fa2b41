// The game's end as the console sees it: a farewell for the normal screen and
// the hook that decides what an outside request to end does.
#include <utility>

#include "console/grid.h"

void setFarewell(std::string text) { consoleState().farewell = std::move(text); }

void setLeaveHandler(LeaveHandler handler) {
  consoleState().leaveHandler = handler;
  consoleState().leaving = false;
}

int signalExitStatus(int signalNumber) { return signalNumber == 0 ? 0 : 128 + signalNumber; }

int leaveGame(int signalNumber) {
  ConsoleState& console = consoleState();
  if (console.leaveHandler == nullptr || console.leaving) return signalExitStatus(signalNumber);
  console.leaving = true;
  return console.leaveHandler(signalNumber);
}
