// A program seen through /proc, so a test can tell it is waiting for its
// terminal instead of guessing with a pause.
#pragma once

#include <sys/types.h>

#include <optional>

// What /proc tells of a process: the bytes it has read, the times it has gone
// to sleep, and whether it sleeps now waiting for its terminal (in a read of
// it, or in a poll with a time limit).
struct Activity {
  unsigned long long bytesRead = 0;
  unsigned long long sleeps = 0;
  bool waitingForInput = false;
};

// Empty when /proc does not tell.
std::optional<Activity> activityOf(pid_t pid);

// The process state letter /proc gives ('S' asleep, 'T' stopped), or '?' when
// the process is gone.
char processState(pid_t pid);
