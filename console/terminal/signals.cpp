#include "console/terminal/signals.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "console/terminal/terminal.h"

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
volatile std::sig_atomic_t arrivals = 0;

// A signal that comes just before the game blocks in a key read finds no
// read to interrupt; a second signal a moment later, from this timer, does.
constexpr long pokeDelayNanoseconds = 50'000'000;
constexpr int pokeSignal = SIGALRM;
timer_t pokeTimer{};
volatile std::sig_atomic_t pokeReady = 0;

void pokeSoon() {
  if (!pokeReady) return;
  itimerspec soon{};
  soon.it_value.tv_nsec = pokeDelayNanoseconds;
  timer_settime(pokeTimer, 0, &soon, nullptr);
}

// Everything the crash handler touches is set up beforehand, so the handler
// itself only calls tcsetattr and write.
struct CrashRestore {
  termios shellMode{};
  char reset[256]{};
  std::size_t resetLength = 0;
  volatile std::sig_atomic_t armed = 0;
};
CrashRestore crashRestore;

extern "C" void noteTermination(int signalNumber, siginfo_t* info, void*) {
  arrivals = arrivals + 1;
  if (signalNumber == pokeSignal && info != nullptr && info->si_code == SI_TIMER) return;
  if (pendingSignal == 0) pendingSignal = signalNumber;
  pokeSoon();
}

extern "C" void noteStopRequest(int) {
  arrivals = arrivals + 1;
  stopRequested = 1;
  pokeSoon();
}

extern "C" void noteContinued(int) {
  arrivals = arrivals + 1;
  continued = 1;
  pokeSoon();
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

// A signal ignored from the start (a game started with nohup, say) stays
// ignored, as it does in any other program: the handler goes in and the old
// disposition comes back out in the same call, and only an ignored one is put
// back, so each signal costs one call.
void installUnlessIgnored(int signalNumber, const struct sigaction& action) {
  struct sigaction before {};
  if (sigaction(signalNumber, &action, &before) == 0 && before.sa_handler == SIG_IGN)
    sigaction(signalNumber, &before, nullptr);
}

void installNoting(int signalNumber, bool keepIgnored) {
  struct sigaction action {};
  action.sa_sigaction = noteTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  if (keepIgnored)
    installUnlessIgnored(signalNumber, action);
  else
    sigaction(signalNumber, &action, nullptr);
}

void unblock(int signalNumber) {
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signalNumber);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

}  // namespace

void installSignalHandlers() {
  // Made before any handler may use it.
  sigevent poke{};
  poke.sigev_notify = SIGEV_SIGNAL;
  poke.sigev_signo = pokeSignal;
  pokeReady = timer_create(CLOCK_MONOTONIC, &poke, &pokeTimer) == 0 ? 1 : 0;
  // No SA_RESTART: the signal must interrupt the blocked read.
  for (int signalNumber : gameKeepingSignals) installNoting(signalNumber, true);
  for (int signalNumber : otherEndingSignals)
    installNoting(signalNumber, signalNumber != pokeSignal);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    installNoting(signalNumber, true);
  for (int signalNumber : crashSignals)
    // The flag bits are declared unsigned but sa_flags is an int.
    install(signalNumber, restoreAfterCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  struct sigaction stop {};
  stop.sa_handler = noteStopRequest;
  sigemptyset(&stop.sa_mask);
  installUnlessIgnored(SIGTSTP, stop);
  install(SIGCONT, noteContinued, 0);
}

void ignoreFileSizeSignal() { install(SIGXFSZ, SIG_IGN, 0); }

int takeTerminationSignal() {
  if (pendingTaken || pendingSignal == 0) return 0;
  pendingTaken = true;
  return pendingSignal;
}

int signalArrivals() { return arrivals; }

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
