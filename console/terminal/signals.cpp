#include "console/terminal/signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int gameKeepingSignals[] = {SIGHUP, SIGTERM, SIGINT};
// Every other signal whose default action ends the process without a crash.
constexpr int otherEndingSignals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

volatile std::sig_atomic_t pendingSignal = 0;
bool pendingTaken = false;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;

// Everything the crash handler touches is set up beforehand, so the handler
// itself only calls tcsetattr and write.
struct CrashRestore {
  termios shellMode{};
  char reset[256]{};
  std::size_t resetLength = 0;
  volatile std::sig_atomic_t armed = 0;
};
CrashRestore crashRestore;

extern "C" void noteTermination(int signalNumber) {
  if (pendingSignal == 0) pendingSignal = signalNumber;
}

extern "C" void noteStopRequest(int) { stopRequested = 1; }

extern "C" void noteContinued(int) { continued = 1; }

extern "C" void restoreAfterCrash(int signalNumber) {
  if (crashRestore.armed) {
    crashRestore.armed = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &crashRestore.shellMode);
    ssize_t written = write(STDOUT_FILENO, crashRestore.reset, crashRestore.resetLength);
    (void)written;
  }
  // The handler was reset to the default on entry.
  raise(signalNumber);
}

void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

// A signal ignored from the start (a game started with nohup, say) stays
// ignored, as it does in any other program.
void installUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  install(signalNumber, handler, 0);
}

void unblock(int signalNumber) {
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signalNumber);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

}  // namespace

void installSignalHandlers() {
  // No SA_RESTART: the signal must interrupt the blocked read.
  for (int signalNumber : gameKeepingSignals) installUnlessIgnored(signalNumber, noteTermination);
  for (int signalNumber : otherEndingSignals) installUnlessIgnored(signalNumber, noteTermination);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    installUnlessIgnored(signalNumber, noteTermination);
  for (int signalNumber : crashSignals)
    // The flag bits are declared unsigned but sa_flags is an int.
    install(signalNumber, restoreAfterCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  installUnlessIgnored(SIGTSTP, noteStopRequest);
  install(SIGCONT, noteContinued, 0);
  install(SIGXFSZ, SIG_IGN, 0);
}

int takeTerminationSignal() {
  if (pendingTaken || pendingSignal == 0) return 0;
  pendingTaken = true;
  return pendingSignal;
}

bool signalKeepsGame(int signalNumber) {
  return std::find(std::begin(gameKeepingSignals), std::end(gameKeepingSignals), signalNumber) !=
         std::end(gameKeepingSignals);
}

bool takeStopRequest() {
  if (stopRequested == 0) return false;
  stopRequested = 0;
  return true;
}

bool takeContinued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

void stopAsTheStopKeyWould() {
  install(SIGTSTP, SIG_DFL, 0);
  unblock(SIGTSTP);
  raise(SIGTSTP);
  install(SIGTSTP, noteStopRequest, 0);
}

void prepareCrashRestore(const termios& shellMode, std::string_view resetSequence) {
  crashRestore.shellMode = shellMode;
  crashRestore.resetLength = std::min(resetSequence.size(), sizeof crashRestore.reset);
  std::copy_n(resetSequence.begin(), crashRestore.resetLength, crashRestore.reset);
}

void armCrashRestore(bool armed) { crashRestore.armed = armed ? 1 : 0; }

void dieBySignal(int signalNumber) {
  install(signalNumber, SIG_DFL, 0);
  unblock(signalNumber);
  raise(signalNumber);
  std::_Exit(128 + signalNumber);
}
