/*
 * Keeps the 100 newest flashed messages: leading blanks are stripped, all-blank texts skipped, and
 * the oldest entry drops out first.
 */
#include "console/console.h"
#include "game/game.h"

void logMessage(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  game.messageLog.emplace_back(text.substr(start));
  if (game.messageLog.size() > messageLogLength) game.messageLog.pop_front();
}

void printLogged(std::string_view text) {
  printPlain(text);
  logMessage(text);
}
