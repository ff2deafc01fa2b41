// How a run of game code on the headless backend ended. Nothing here needs
// GoogleTest, so the fuzzers use it too.
#pragma once

#include <functional>

enum class Outcome {
  Returned,      // the code came back on its own (a quit, a hand-over)
  Ended,         // the game ended the program
  ScriptUsedUp,  // a key was wanted and the script had none left
  Fault,         // a check at a key read failed (the soak and the fuzzers)
};

struct RunResult {
  Outcome outcome;
  int exitCode = 0;
};

// Runs `body` with the backend's script, catching the program's end.
RunResult runGameCode(const std::function<void()>& body);

const char* outcomeName(Outcome outcome);
