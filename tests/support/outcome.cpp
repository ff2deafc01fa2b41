/*
 * Runs game code to its end and turns the two exceptions that can stop it from inside into a plain
 * result; other exceptions pass through.
 */
#include "support/outcome.h"

#include "console/headless.h"

RunResult runGameCode(const std::function<void()>& body) {
  try {
    body();
    return {Outcome::Returned};
  } catch (const ProgramEnded& ended) {
    return {Outcome::Ended, ended.exitCode};
  } catch (const ScriptExhausted&) {
    return {Outcome::ScriptUsedUp};
  }
}

const char* outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Returned: return "returned";
    case Outcome::Ended: return "ended";
    case Outcome::ScriptUsedUp: return "keys used up";
    case Outcome::Fault: return "fault";
  }
  // Reached only by a value outside the enum.
  return "?";
}
