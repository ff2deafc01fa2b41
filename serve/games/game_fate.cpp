// How a game ended, told from its exit status and the last thing it wrote:
// a death and a quit both end with status 0, and only the death leaves an
// epitaph ("Here lies ...") on the normal screen.
#include <csignal>

#include "serve/games/games.h"

namespace {

constexpr std::string_view epitaphStart = "Here lies ";
// What the game writes when it could not keep the character: the farewell
// after a hang-up, and the line on the map after a quit.
constexpr std::string_view farewellNotSaved = "The character was not saved";
constexpr std::string_view quitNotSaved = "The character could not be saved";
// The game's status after a failed save on quitting.
constexpr int failedSaveStatus = 1;

std::string trimmedRow(const ScreenState& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool screenShows(const ScreenState& screen, std::string_view text) {
  for (int row = 0; row < screen.rows(); ++row)
    if (screen.rowText(row).find(text) != std::string::npos) return true;
  return false;
}

bool endedBySignal(int status) { return status > 128 && status < 128 + 65; }

GameEnd endingOf(int status, HangUp hangUp) {
  if (status == 0 || status == failedSaveStatus) return GameEnd::quit;
  if (!endedBySignal(status)) return GameEnd::crashed;
  if (hangUp == HangUp::serverStopping) return GameEnd::serverStopped;
  // Also a hang-up or termination from outside the server.
  const int signal = status - 128;
  if (hangUp == HangUp::graceOver || signal == SIGHUP || signal == SIGTERM) return GameEnd::hungUp;
  return GameEnd::crashed;
}

}  // namespace

std::string farewellText(const ScreenState& screen) {
  std::string text;
  bool wrapped = false;  // the row before filled the width and went on here
  for (int row = 0; row < screen.rows(); ++row) {
    const std::string line = trimmedRow(screen, row);
    if (!text.empty() && !wrapped) text += '\n';
    text += line;
    wrapped = screen.rowText(row).back() != ' ';
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

GameFate gameFate(const ScreenState& finalScreen, int exitStatus, HangUp hangUp) {
  GameFate fate;
  const std::string farewell = farewellText(finalScreen);
  if (exitStatus == 0 && farewell.starts_with(epitaphStart)) {
    fate.ending = GameEnd::died;
    fate.epitaph = farewell;
    return fate;
  }
  fate.ending = endingOf(exitStatus, hangUp);
  fate.saveLost = exitStatus == failedSaveStatus || exitStatus == 128 + SIGKILL ||
                  farewell.starts_with(farewellNotSaved) || screenShows(finalScreen, quitNotSaved);
  return fate;
}

const char* gameEndName(GameEnd ending) {
  switch (ending) {
    case GameEnd::quit: return "quit";
    case GameEnd::died: return "died";
    case GameEnd::hungUp: return "hungUp";
    case GameEnd::serverStopped: return "serverStopped";
    case GameEnd::crashed: return "crashed";
  }
  return "crashed";
}
