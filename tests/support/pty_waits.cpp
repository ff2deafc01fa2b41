// Waiting for a program on its pseudo-terminal: for a screen, for it to be
// idle at its terminal, and for its end. Every wait has a time limit.
#include <sys/ioctl.h>

#include <algorithm>
#include <optional>

#include "support/process_activity.h"
#include "support/pty_program.h"

bool PtySession::waitUntil(const std::function<bool(const TerminalScreen&)>& ready,
                           std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (ready(screen_)) {
      readyAt_ = Clock::now();
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!pump(std::min(left, std::chrono::milliseconds(50)))) {
      reap(false);
      // A program that has ended sends nothing more.
      if (exited_ && !pump(std::chrono::milliseconds(100))) return ready(screen_);
    }
  }
}

bool PtySession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&](const TerminalScreen& screen) { return screen.contains(text); }, timeout);
}

bool PtySession::waitUntilIdle(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  constexpr std::chrono::milliseconds drained{20};
  for (;;) {
    while (pump(std::chrono::milliseconds(0))) {
    }
    reap(false);
    if (exited_) {
      while (pump(std::chrono::milliseconds(100))) {
      }
      return true;
    }
    std::optional<Activity> now = activityOf(pid_);
    if (!now) {
      // Without /proc, a pause in the output is the best sign there is.
      while (pump(std::chrono::milliseconds(150))) {
      }
      return true;
    }
    int queued = 0;
    ioctl(slave_, FIONREAD, &queued);
    if (now->waitingForInput && now->bytesRead >= bytesToRead_ && now->sleeps >= sleepsToPass_ &&
        queued == 0) {
      // What it wrote before it went to sleep may still be on its way.
      while (pump(drained)) {
      }
      return true;
    }
    if (Clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(2));
  }
}

bool PtySession::waitUntilSettled(const std::function<bool(const TerminalScreen&)>& ready,
                                  std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !waitUntil(ready, left)) return false;
    const Clock::time_point seen = readyAt_;
    if (!waitUntilIdle(std::max(
            std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()))))
      return false;
    if (ready(screen_)) {
      readyAt_ = seen;
      return true;
    }
  }
}

bool PtySession::waitForExit(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!exited_) {
    if (Clock::now() >= deadline) return false;
    if (!pump(std::chrono::milliseconds(20))) reap(false);
  }
  // The last output can reach the master a moment after the program ended.
  while (pump(std::chrono::milliseconds(100))) {
  }
  return true;
}
