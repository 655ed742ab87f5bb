#pragma once
// Named locks between processes of one user, and the folder they live in.
//
// A lock is an flock'd file "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /tmp/<app>-<uid>, made with mode 0700). Two users never see each other's locks: each has their own
// folder. The lock is released when its object goes or the process ends (also when it is killed).

#include <string>
#include <string_view>

namespace plat {

// The per-user runtime folder for this system's files, created when missing; empty when it cannot be made
// or is not owned by the user alone.
std::string RuntimeFolder();
// Why RuntimeFolder answers empty, as one line naming the folder ("/tmp/lumetrix-1000 belongs to
// another user"); empty when it is usable.
std::string RuntimeFolderProblem();
// A name made safe as one file name: '/', '\\', ':' and control characters become '_'; at most 200 bytes.
std::string RuntimeFileName(std::string_view name);

enum class LockResult {
  Acquired,     // this process holds the lock now
  HeldByOther,  // another process of this user holds it
  Failed,       // the lock file could not be opened
};

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock() { Release(); }
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Tries to take the lock without waiting.
  LockResult TryAcquire(std::string_view name);
  void Release();
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace plat
