// The single-instance lock on Linux: flock on a file in the user's private runtime folder. The
// kernel releases the lock with the last descriptor, also when the process is killed, so the file
// left behind never blocks a later start. The descriptor is close-on-exec: programs the installer
// starts do not inherit the lock.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/trusted_folder.h"
#include "sys/single_instance.h"

struct SingleInstance::Lock {
  int fd = -1;
};

namespace {

// A folder only this user can change: owned by the user, mode 0700, not a link.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700;
}

// A private folder in the user's own cache folder: $XDG_CACHE_HOME when nobody else can change it,
// else ~/.cache of the user's account entry ($HOME may still be a desktop user's own under sudo).
std::string CacheFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') base = TrustedFolder(xdg);
  if (base.empty()) {
    const passwd* account = getpwuid(geteuid());
    if (!account || !account->pw_dir || *account->pw_dir != '/') return std::string();
    const std::string cache = std::string(account->pw_dir) + "/.cache";
    mkdir(cache.c_str(), 0700);
    base = TrustedFolder(cache);
    if (base.empty()) return std::string();
  }
  const std::string folder = base + "/qh-runtime";
  mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : std::string();
}

// $XDG_RUNTIME_DIR, else /run/user/UID, else qh-runtime-UID in the temporary folder (sudo and su
// usually drop $XDG_RUNTIME_DIR). That last one has a name another user can take first, so when
// it is not private the lock goes into the user's cache folder instead. Empty when none is safe.
std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/' && IsPrivateFolder(xdg)) return xdg;
  std::string run = "/run/user/" + std::to_string(geteuid());
  if (IsPrivateFolder(run)) return run;
  std::string tmp = TemporaryRoot() + "/qh-runtime-" + std::to_string(geteuid());
  mkdir(tmp.c_str(), 0700);  // an existing one is checked below like any other
  return IsPrivateFolder(tmp) ? tmp : CacheFolder();
}

// The lock's name as a file name: letters, digits, "_", "-" and "." only.
std::string FileName(const WString& name) {
  std::string out;
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'_' || c == u'-' || c == u'.';
    out += plain ? static_cast<char>(c) : '_';
  }
  return out + ".lock";
}

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(const WString& name) {
  Release();
  std::string folder = RuntimeFolder();
  if (folder.empty()) return true;  // no safe place: run without the guard
  std::string path = folder + "/" + FileName(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
  }
  lock_ = std::make_unique<Lock>(Lock{fd});
  return true;
}

void SingleInstance::Release() {
  if (!lock_) return;
  // The file stays: removing it could let two instances lock two different files.
  close(lock_->fd);
  lock_.reset();
}
