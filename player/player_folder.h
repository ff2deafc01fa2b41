// A player's folder: the working folder the game plays in. It holds the
// player's SAVE and NET folders and read-only links to the shipped logo and
// zone/town files. The installed game and the browser server both prepare
// their players' folders here. Paths are plain strings (an std::filesystem
// path passes as one), worked through the system's own calls as the game's
// files are (game/files.cpp).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// $XDG_DATA_HOME/quenmarl, or ~/.local/share/quenmarl; empty with `error`
// filled when neither XDG_DATA_HOME nor HOME is set to an absolute path.
std::string defaultPlayerFolder(std::string& error);

// Makes `folder` (mode 0700 when it is new), SAVE/ and NET/ inside it, and a
// link for every shipped file below `data` (the logo and zone/), pointing at
// the absolute path. A link that points elsewhere (older data) is pointed
// again; a link whose file is gone is removed; a file that is not a link (the
// player's own edit) is kept. Returns false with the reason in `error`.
bool preparePlayerFolder(const std::string& folder, const std::string& data, std::string& error);

// The folder's save folder: SAVE, or the one of that name in another case
// that the game would use.
std::string saveFolderIn(const std::string& folder);
// The same for callers that hold std::filesystem paths (save_folder.cpp);
// the game itself keeps to strings, so that std::filesystem stays out of it.
std::filesystem::path saveFolderOf(const std::filesystem::path& folder);

// One game per player folder (folder_lock.cpp). A held lock is an open lock
// file; moving the object moves the hold, destroying it lets go.
enum class LockOutcome { taken, busy, failed };

class PlayerFolderLock {
 public:
  PlayerFolderLock() = default;
  PlayerFolderLock(PlayerFolderLock&& other) noexcept;
  PlayerFolderLock& operator=(PlayerFolderLock&& other) noexcept;
  ~PlayerFolderLock();
  bool held() const { return fd_ >= 0; }

 private:
  friend LockOutcome lockPlayerFolder(const std::string&, PlayerFolderLock&, pid_t&, std::string&);
  explicit PlayerFolderLock(int fd) : fd_(fd) {}
  void release();
  int fd_ = -1;
};

// The lock file: quenmarl.lock in the folder's save folder.
std::string playerFolderLockPath(const std::string& folder);
// Takes the folder's lock without waiting (the save folder must exist).
// busy: another process holds it, `holder` is its id (0 while it has not yet
// written it); failed: the lock file cannot be opened, the reason in `error`.
LockOutcome lockPlayerFolder(const std::string& folder, PlayerFolderLock& lock, pid_t& holder,
                             std::string& error);
