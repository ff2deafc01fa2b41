/*
 * Hands a directory tree to a named user, then switches the process to that user's ids, in that
 * order because changing owners needs the privileges the switch gives up.
 */
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serve/games/games.h"

namespace fs = std::filesystem;

namespace {

bool giveTree(const fs::path& root, uid_t uid, gid_t gid, std::string& error) {
  std::error_code code;
  if (::lchown(root.c_str(), uid, gid) != 0) {
    error = root.string() + ": " + std::strerror(errno);
    return false;
  }
  // A link is given away itself, never its target, and the walk does not descend through it. An
  // error while walking ends the loop and is reported after it.
  for (fs::recursive_directory_iterator it(root, code), end; !code && it != end; it.increment(code))
    if (::lchown(it->path().c_str(), uid, gid) != 0) {
      error = it->path().string() + ": " + std::strerror(errno);
      return false;
    }
  if (code) error = root.string() + ": " + code.message();
  return !code;
}

}  // namespace

bool becomeUser(const std::string& user, const fs::path& home, std::string& error) {
  const passwd* entry = ::getpwnam(user.c_str());
  if (!entry) {
    error = "no such user: " + user;
    return false;
  }
  const uid_t uid = entry->pw_uid;
  const gid_t gid = entry->pw_gid;
  if (!giveTree(home, uid, gid, error)) return false;
  // Groups go first: once setuid has left root, the process may no longer change them.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    error = std::string("cannot become ") + user + ": " + std::strerror(errno);
    return false;
  }
  // Skipped for uid 0, where setuid(0) would rightly succeed.
  if (uid != 0 && ::setuid(0) == 0) {
    error = "root could be regained after becoming " + user;
    return false;
  }
  return true;
}
