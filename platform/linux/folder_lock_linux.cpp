// A lock file on Linux: flock, which the kernel drops with the last descriptor of the open file,
// also when the process is killed. The descriptor is close-on-exec: programs the installer starts
// do not inherit the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/native_path.h"
#include "sys/folder_lock.h"

struct FolderLock::Lock {
  int fd = -1;
};

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // no link, no waiting on a FIFO

// The lock file, made when missing. Another account's file opens for reading only.
int OpenLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
  if (fd >= 0) {
    fchmod(fd, 0644);  // whatever the umask: every account must be able to open it
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = open(path.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  return fd;
}

}  // namespace

FolderLock::FolderLock() = default;

FolderLock::~FolderLock() { Release(); }

FolderLock::Result FolderLock::Acquire(const WString& lockFile) { return Take(lockFile, false); }

FolderLock::Result FolderLock::AcquireWaiting(const WString& lockFile) {
  return Take(lockFile, true);
}

FolderLock::Result FolderLock::Take(const WString& lockFile, bool wait) {
  Release();
  const int fd = OpenLockFile(NativePath(lockFile));
  if (fd < 0) {
    FailWithErrno();
    return Result::kFailed;
  }
  struct stat st;
  const bool statted = fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    KeepFileError(statted ? EISDIR : errno);
    close(fd);
    return Result::kFailed;
  }
  int locked;
  do {
    locked = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return Result::kHeld;
    KeepFileError(error);
    return Result::kFailed;
  }
  lock_ = std::make_unique<Lock>(Lock{fd});
  return Result::kTaken;
}

void FolderLock::Release() {
  if (!lock_) return;
  close(lock_->fd);
  lock_.reset();
}
