/*
 * Reads a process's counters, state letter and current system call from /proc and joins them into
 * one answer: how much it has read, how often it has slept, and whether it is now blocked on
 * input.
 */
#include "support/process_activity.h"

#include <sys/syscall.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The kernel lists the call's number and then its arguments in hex, so a read counts only on
// descriptor 0, while a poll or select counts whatever it watches.
bool isInputWait(const std::string& number, const std::string& firstArgument) {
  if (number == std::to_string(SYS_read)) return firstArgument == "0x0";
  for (long call : {
#ifdef SYS_poll
           // Some architectures have no such call number, hence the guards.
           long{SYS_poll},
#endif
#ifdef SYS_select
           long{SYS_select},
#endif
           long{SYS_ppoll}, long{SYS_pselect6}})
    if (number == std::to_string(call)) return true;
  return false;
}

}  // namespace

std::optional<Activity> activityOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  Activity activity;
  // The counters first: a wait seen afterwards came after them.
  std::ifstream io(folder + "io");
  std::string name;
  unsigned long long value = 0;
  bool haveBytes = false;
  while (io >> name >> value)
    if (name == "rchar:") activity.bytesRead = value, haveBytes = true;
  std::ifstream status(folder + "status");
  std::string line;
  bool haveSleeps = false;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:")) {
      activity.sleeps = std::stoull(line.substr(line.find(':') + 1));
      haveSleeps = true;
    }
  std::ifstream call(folder + "syscall");
  std::string number;
  std::string firstArgument;
  // A process on the CPU shows the word "running" here, which matches no call number and so is no
  // wait.
  if (!haveBytes || !haveSleeps || !(call >> number)) return std::nullopt;
  call >> firstArgument;
  activity.waitingForInput = processState(pid) == 'S' && isInputWait(number, firstArgument);
  return activity;
}

char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold any byte; the state follows the last ')'.
  const std::size_t close = text.rfind(')');
  // A blank stands between ')' and the letter: in "7 (a) b) S 1" the last ')' is at 7 and the S at
  // 9.
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}
