// Folder trees and durable small files on Linux. A file in use can be unlinked, so nothing waits
// for a restart. Trees are read and removed through folder handles: an item costs one system
// call, with no stat and no walk of its path. A removal never crosses into another mounted file
// system: a folder that moves keeps what is mounted below it (a bind mount of someone's data, a
// tmpfs), and none of that is ours to delete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/kept_file_error.h"
#include "platform/linux/native_path.h"
#include "sys/file_tree.h"
#include "sys/work_on_threads.h"

namespace {

// With a slash at the end, lstat would look through a link to its target, and RemoveTree would
// empty the folder behind it. "/a//" becomes "/a"; the root keeps its slash.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new or renamed entry is part of its folder's data, so the folder needs its own fsync. Failure
// is not reported.
void SyncPath(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A real folder, from a directory entry of the folder `fd` holds: its type as the entry gives it,
// or (where the file system gives none) as the name says without following a link.
bool IsFolderEntry(int fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st;
  return fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The mounted file system something is on: its device and, where the kernel says, the mount
// itself (a bind mount of a folder of the same file system has its source's device).
struct MountId {
  dev_t device = 0;
  uint64_t mount = 0;  // 0: not known

  bool Same(const MountId& other) const {
    return device == other.device && (!mount || !other.mount || mount == other.mount);
  }
};

// `path` in the folder `fd` (AT_FDCWD: the current folder) as `flags` say, AT_EMPTY_PATH with ""
// for the handle itself; false with errno.
bool MountOf(int fd, const char* path, int flags, MountId& id) {
  struct statx sx;
  if (statx(fd, path, flags, STATX_MNT_ID, &sx) == 0) {
    id.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st;
  if (fstatat(fd, path, &st, flags) != 0) return false;
  id.device = st.st_dev;
  id.mount = 0;
  return true;
}

// A tree to remove, read once: its folders with the root first and each after its parent, and
// every other item (file, link) of each folder, in the folder's order. A folder on another mount
// than the root is kept: neither read nor removed.
struct TreeToRemove {
  MountId mount;  // the root's
  std::vector<std::string> folders;
  std::vector<bool> kept;  // by folder
  struct Item {
    size_t folder;
    std::string name;
  };
  std::vector<Item> items;
};

// Opens a folder of the tree to read or to remove from, only while it is on the root's mount; -1
// with errno (EXDEV for another mount).
int OpenFolderOfTree(const std::string& folder, const MountId& root) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  MountId id;
  const bool known = MountOf(fd, "", AT_EMPTY_PATH, id);
  if (known && id.Same(root)) return fd;
  const int error = known ? EXDEV : errno;
  close(fd);
  errno = error;
  return -1;
}

// Reads each folder through a handle of its own, without a stat per item; the errno of the first
// folder that cannot be read (EXDEV for one on another mount), or 0.
int ReadTree(const std::string& root, const MountId& mount, TreeToRemove& tree) {
  int error = 0;
  tree.mount = mount;
  tree.folders.push_back(root);
  for (size_t f = 0; f < tree.folders.size(); ++f) {
    const int fd = OpenFolderOfTree(tree.folders[f], tree.mount);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    tree.kept.push_back(!dir);
    if (!dir) {
      if (!error) error = errno;
      if (fd >= 0) close(fd);
      continue;
    }
    while (dirent* entry = readdir(dir)) {
      if (IsDotOrDotDot(entry->d_name)) continue;
      if (IsFolderEntry(fd, *entry))
        tree.folders.push_back(tree.folders[f] + "/" + entry->d_name);
      else
        tree.items.push_back({f, entry->d_name});
    }
    closedir(dir);
  }
  return error;
}

// Removes items [first, last) of one folder by their names in a handle of that folder; the errno
// of the first that cannot go, or 0. One already gone counts as removed.
int RemoveItems(const TreeToRemove& tree, size_t first, size_t last) {
  // Opened again by its path, so checked again: something may have been mounted there since.
  const int fd = OpenFolderOfTree(tree.folders[tree.items[first].folder], tree.mount);
  if (fd < 0) return errno;
  int error = 0;
  for (size_t i = first; i < last; ++i)
    if (unlinkat(fd, tree.items[i].name.c_str(), 0) != 0 && errno != ENOENT && !error) error = errno;
  close(fd);
  return error;
}

// The files of a folder are removed in groups of at most this many, one group per thread at a time.
constexpr size_t kItemsPerGroup = 32;

// The folder that holds `path` (one without a trailing slash).
std::string ParentOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut ? cut : 1);
}

// False with the reason of the first thing that could not go kept: read first, then the items
// from `threads` threads, then the folders, each after everything below it. A folder that is a
// mount point, the root among them, is not entered (EXDEV).
bool RemoveNative(const std::string& path, int threads) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || FailWithErrno();
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 || FailWithErrno();
  MountId root, parent;
  if (!MountOf(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, root) ||
      !MountOf(AT_FDCWD, ParentOf(path).c_str(), 0, parent))
    return FailWithErrno();
  if (!root.Same(parent)) {
    KeepFileError(EXDEV);
    return false;
  }
  TreeToRemove tree;
  int error = ReadTree(path, root, tree);
  const std::vector<std::pair<size_t, size_t>> groups = RunsByFolder(
      tree.items.size(), kItemsPerGroup, [&](size_t i) { return tree.items[i].folder; });
  std::vector<int> errors(groups.size(), 0);
  WorkOnThreads(groups.size(), threads, [&](size_t g) {
    errors[g] = RemoveItems(tree, groups[g].first, groups[g].second);
  });
  for (int e : errors)
    if (!error) error = e;
  for (size_t f = tree.folders.size(); f-- > 0;)
    if (!tree.kept[f] && rmdir(tree.folders[f].c_str()) != 0 && errno != ENOENT && !error)
      error = errno;
  if (error) KeepFileError(error);
  return !error;
}

}  // namespace

bool ListFolder(const WString& folder, std::vector<FolderItem>& items) {
  items.clear();
  const std::string path = WithoutTrailingSlash(NativePath(folder));
  DIR* dir = opendir(path.c_str());
  if (!dir) return FailWithErrno();
  while (dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    items.push_back(FolderItem{Utf8ToUtf16(entry->d_name), IsFolderEntry(dirfd(dir), *entry)});
  }
  closedir(dir);
  return true;
}

bool IsRealFolder(const WString& path) {
  struct stat st;
  return lstat(WithoutTrailingSlash(NativePath(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveEmptyFolder(const WString& folder) {
  return rmdir(WithoutTrailingSlash(NativePath(folder)).c_str()) == 0 || FailWithErrno();
}

bool RemoveTree(const WString& path) { return RemoveTreeOnThreads(path, 1); }

bool RemoveTreeOnThreads(const WString& path, int threads) {
  return RemoveNative(WithoutTrailingSlash(NativePath(path)), threads);
}

bool WriteFileDurably(const WString& path, const std::string& bytes) {
  const std::string target = NativePath(path);
  const size_t cut = target.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut ? cut : 1);
  std::string temporary = target + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FailWithErrno();
  // A file replaced keeps its permission bits (mkostemp makes 0600); a new one stays private.
  struct stat old;
  bool ok = (lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
             fchmod(fd, old.st_mode & 07777) == 0) &&
            WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    KeepFileError(error);
    return false;
  }
  SyncPath(folder);
  return true;
}

bool ReadSmallFile(const WString& path, std::string& bytes, size_t limit) {
  bytes.clear();
  int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FailWithErrno();
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EISDIR;
  else if (static_cast<size_t>(st.st_size) > limit) error = EFBIG;
  char buffer[4096];
  while (!error) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > limit) error = EFBIG;
  }
  close(fd);
  if (error) KeepFileError(error);
  return !error;
}

void SyncFolder(const WString& folder) { SyncPath(WithoutTrailingSlash(NativePath(folder))); }

// A link to a folder is refused. For a folder of this user, mode 0775 passes if its group is the
// process's effective group and fails otherwise; 0777 fails in both cases.
bool FolderIsOurs(const WString& folder) {
  struct stat st;
  if (lstat(WithoutTrailingSlash(NativePath(folder)).c_str(), &st) != 0) return false;
  // Group write is the umask's doing under a user's private group; another group may not write.
  const bool groupMayWrite = (st.st_mode & S_IWGRP) && st.st_gid != getegid();
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & S_IWOTH) && !groupMayWrite;
}
