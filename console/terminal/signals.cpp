#include "console/terminal/signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int terminationSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

volatile std::sig_atomic_t pendingSignal = 0;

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

}  // namespace

void installSignalHandlers() {
  // No SA_RESTART: the signal must interrupt the blocked read.
  for (int signalNumber : terminationSignals) install(signalNumber, noteTermination, 0);
  for (int signalNumber : crashSignals)
    // The flag bits are declared unsigned but sa_flags is an int.
    install(signalNumber, restoreAfterCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
}

int pendingTerminationSignal() { return pendingSignal; }

void prepareCrashRestore(const termios& shellMode, std::string_view resetSequence) {
  crashRestore.shellMode = shellMode;
  crashRestore.resetLength = std::min(resetSequence.size(), sizeof crashRestore.reset);
  std::copy_n(resetSequence.begin(), crashRestore.resetLength, crashRestore.reset);
}

void armCrashRestore(bool armed) { crashRestore.armed = armed ? 1 : 0; }

void dieBySignal(int signalNumber) {
  install(signalNumber, SIG_DFL, 0);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signalNumber);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signalNumber);
  std::_Exit(128 + signalNumber);
}
