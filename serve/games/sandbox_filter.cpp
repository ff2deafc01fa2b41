// The system calls a sandboxed game is refused, as a seccomp program that
// bubblewrap loads just before it runs the game. Everything else is allowed:
// the filter closes the ways out of one process, it does not list the calls
// a game needs.
#include <fcntl.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "serve/games/games.h"

namespace {

struct Refusal {
  int syscall;
  int error;          // what the call returns instead
  bool hasCondition;  // refused only when `condition` holds
  scmp_arg_cmp condition;
};

// clone's flags come second on s390, first elsewhere.
#if defined(__s390__) || defined(__s390x__)
constexpr unsigned cloneFlagsArgument = 1;
#else
constexpr unsigned cloneFlagsArgument = 0;
#endif

constexpr scmp_arg_cmp notAThread{cloneFlagsArgument, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
constexpr scmp_arg_cmp notLocal{0, SCMP_CMP_NE, AF_UNIX, 0};

// No new process (threads stay allowed), no tracing, no socket but a local
// one. clone3 passes its flags in memory a filter cannot read, so it answers
// "not there" and the C library falls back to clone. io_uring can open
// sockets without the socket call, so it is not there either.
constexpr std::array<Refusal, 10> refusals = {{
    {SCMP_SYS(fork), EPERM, false, {}},
    {SCMP_SYS(vfork), EPERM, false, {}},
    {SCMP_SYS(clone), EPERM, true, notAThread},
    {SCMP_SYS(clone3), ENOSYS, false, {}},
    {SCMP_SYS(ptrace), EPERM, false, {}},
    {SCMP_SYS(socket), EPERM, true, notLocal},
    {SCMP_SYS(socketpair), EPERM, true, notLocal},
    {SCMP_SYS(io_uring_setup), ENOSYS, false, {}},
    {SCMP_SYS(io_uring_enter), ENOSYS, false, {}},
    {SCMP_SYS(io_uring_register), ENOSYS, false, {}},
}};

struct FilterRelease {
  void operator()(void* filter) const { seccomp_release(filter); }
};

bool addRefusals(scmp_filter_ctx filter, std::string& error) {
  for (const Refusal& refusal : refusals) {
    const int result =
        refusal.hasCondition
            ? seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(static_cast<unsigned>(refusal.error)),
                                     refusal.syscall, 1, &refusal.condition)
            : seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<unsigned>(refusal.error)),
                               refusal.syscall, 0);
    if (result != 0) {
      char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, refusal.syscall);
      error =
          std::string("seccomp rule for ") + (name ? name : "?") + ": " + std::strerror(-result);
      std::free(name);
      return false;
    }
  }
  return true;
}

// libseccomp writes the program to a descriptor; a memory file holds it.
std::optional<std::string> exportProgram(scmp_filter_ctx filter, std::string& error) {
  const int file = ::memfd_create("quenmarl-syscall-filter", MFD_CLOEXEC);
  if (file < 0) {
    error = std::string("memfd_create: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::string program;
  const int exported = seccomp_export_bpf(filter, file);
  if (exported != 0) {
    error = std::string("seccomp_export_bpf: ") + std::strerror(-exported);
  } else {
    const off_t length = ::lseek(file, 0, SEEK_END);
    program.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length <= 0 || ::pread(file, program.data(), program.size(), 0) != length) {
      error = "the exported seccomp program could not be read back";
      program.clear();
    }
  }
  ::close(file);
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace

std::optional<std::string> gameSyscallFilter(std::string& error) {
  const std::unique_ptr<void, FilterRelease> filter(seccomp_init(SCMP_ACT_ALLOW));
  if (!filter) {
    error = "seccomp_init failed";
    return std::nullopt;
  }
  if (!addRefusals(filter.get(), error)) return std::nullopt;
  return exportProgram(filter.get(), error);
}
