/*
 * Installs the filter from gameSyscallFilter() in a forked child, makes a table of system calls
 * there and compares their errno values with the expected ones. A seccomp filter can't be taken
 * off again, so the parent stays outside it and does the checking. Results cross a pipe as plain
 * ints in table order, which is how the parent matches them to their entries.
 */
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "serve/games/games.h"

namespace {

// make() gives 0 or an errno value, already converted by checked(), so it compares directly with
// expected.
struct Call {
  const char* name;
  long (*make)();  // the call's result, as syscall(2) gives it
  int expected;    // its errno, or 0 when allowed
};

long checked(long result) { return result < 0 ? errno : 0; }
// A call that got through in the child it made ends that child at once.
long madeChild(long result) {
  // Otherwise the new process would carry on through the table and write results of its own into
  // the pipe.
  if (result == 0) _exit(0);
  if (result > 0) ::waitpid(static_cast<pid_t>(result), nullptr, 0);
  return checked(result);
}
long openSocket(int family, int type) {
  const long fd = ::socket(family, type, 0);
  if (fd >= 0) ::close(static_cast<int>(fd));
  return checked(fd);
}

// Raw syscalls pin down the exact call, since a library's fork() may use clone instead. ENOSYS for
// clone3 lets a C library that tries it first fall back on clone to start a thread.
const std::array<Call, 11> calls = {{
    {"fork", [] { return madeChild(::syscall(SYS_fork)); }, EPERM},
    {"vfork", [] { return madeChild(::syscall(SYS_vfork)); }, EPERM},
    {"clone of a process", [] { return madeChild(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); },
     EPERM},
    {"clone3", [] { return checked(::syscall(SYS_clone3, nullptr, 0)); }, ENOSYS},
    {"ptrace", [] { return checked(::syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0)); }, EPERM},
    {"inet socket", [] { return openSocket(AF_INET, SOCK_STREAM); }, EPERM},
    {"inet6 socket", [] { return openSocket(AF_INET6, SOCK_DGRAM); }, EPERM},
    {"netlink socket", [] { return openSocket(AF_NETLINK, SOCK_RAW); }, EPERM},
    {"io_uring", [] { return checked(::syscall(SYS_io_uring_setup, 1, nullptr)); }, ENOSYS},
    {"local socket", [] { return openSocket(AF_UNIX, SOCK_STREAM); }, 0},
    {"thread",
     [] {
       std::thread([] {}).join();
       return 0L;
     },
     0},
}};

TEST(SandboxFilter, RefusesNewProcessesTracingAndSocketsButLocalOnesAndKeepsThreads) {
  std::string error;
  const auto program = gameSyscallFilter(error);
  ASSERT_TRUE(program) << error;
  // The program is a byte string holding whole instructions; the kernel wants their number, not
  // the bytes, so 80 bytes at 8 each would be 10.
  ASSERT_EQ(program->size() % sizeof(sock_filter), 0u);
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    sock_fprog filter{static_cast<unsigned short>(program->size() / sizeof(sock_filter)),
                      reinterpret_cast<sock_filter*>(const_cast<char*>(program->data()))};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
      _exit(2);
    for (const Call& call : calls) {
      const int result = static_cast<int>(call.make());
      if (::write(results[1], &result, sizeof result) != sizeof result) _exit(3);
    }
    _exit(0);
  }
  ::close(results[1]);
  // With the parent's write end closed, a child that dies early causes a short read here instead
  // of an endless wait.
  for (const Call& call : calls) {
    int result = -1;
    ASSERT_EQ(::read(results[0], &result, sizeof result), static_cast<ssize_t>(sizeof result))
        << call.name;
    EXPECT_EQ(result, call.expected) << call.name << ": " << std::strerror(result);
  }
  ::close(results[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit 2 would mean the filter was not installed, 3 that a result could not be written.
  EXPECT_EQ(waitStatusExit(status), 0);
}

}  // namespace
